#pragma once
// What the music features ask of whatever shows them: "this part of the state changed, show
// it again", the outcome of a song request and of a song download. The music view of the main
// window is the real view; tests use a recording one. Every call has a default that does
// nothing. All calls come on the window thread.

#include <string_view>

namespace quarvel {

struct GateDecision;
struct DownloadOutcome;

enum class MusicChange {
    SearchRows,      // the search list's rows (cleared when a search starts, filled by its answer)
    SearchPaging,    // the search list's 首页 / 下一页 buttons and the result hint
    DefaultWord,     // the default search word came back (the search box takes it)
    SquareItems,     // the playlist grid's items (cleared when a load starts, filled by its answer)
    SquareCategory,  // the category label
    DetailHeader,    // the playlist detail's name, description, cover, creator and count line
    DetailTracks,    // the playlist detail's track rows
    DetailPaging,    // the playlist detail's paging buttons and the track list's height
};

class MusicView {
  public:
    virtual ~MusicView() = default;
    virtual void changed(MusicChange /*what*/) {}
    // A song request has passed (and was handed to the link) or failed its checks: show the
    // box or the notice.
    virtual void request_decided(const GateDecision& /*decision*/) {}
    // A song download ended: show its message box.
    virtual void download_finished(const DownloadOutcome& /*outcome*/) {}
    // Nothing came back from the music service at `base_url` (refused, no answer in time): the
    // list it left empty is not an empty result, so say so.
    virtual void service_unreachable(std::string_view /*base_url*/) {}
};

}  // namespace quarvel
