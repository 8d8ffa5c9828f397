/*
 * Builds repeatable synthetic JSON answers in the shape of a music service's replies, for the JSON
 * benchmarks. A private Generator holds a seeded Mersenne Twister and assembles artists, quality
 * entries, songs and privileges from random ids, small numbers and words. Each public builder
 * seeds its own Generator (1, 2 or 3), so repeated calls with the same argument give the same
 * text. make_search_result and make_playlist grow their lists until a byte budget is nearly
 * reached, while make_song_array takes a song count instead.
 */
#include "bench_documents.h"

#include <random>
#include <string>

namespace quarvel::bench {
namespace {

const char* const kWords[] = {"晴天",     "七里香", "稻香",          "海阔天空", "Love",
                              "Story",    "夜曲",   "告白气球",      "Blue",     "Night",
                              "光年之外", "起风了", "Remix",         "Live",     "\\\"Acoustic\\\"",
                              "演唱会",   "Demo",   "\\u4e2d\\u6587"};

class Generator {
  public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Ids fall in [100000, 2000099999], so each has 6 to 10 digits and stays within a 32-bit int.
    long long id() { return 100000 + static_cast<long long>(rng_() % 2000000000); }
    // Returns a value in [0, n), so n must be positive: small(3) gives 0, 1 or 2.
    int small(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    // Picks n words joined by single spaces; n of 0 gives an empty string.
    std::string words(int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            if (i) out += ' ';
            out += kWords[small(static_cast<int>(std::size(kWords)))];
        }
        return out;
    }

    std::string artist() {
        return R"({"id":)" + std::to_string(id()) + R"(,"name":")" + words(1) +
               R"(","tns":[],"alias":[]})";
    }

    // "vd" is written as a minus sign, an integer and ".0", so small returning 1234 gives -1234.0,
    // and 0 gives -0.0.
    std::string quality(int br) {
        return R"({"br":)" + std::to_string(br) + R"(,"fid":0,"size":)" +
               std::to_string(1000000 + small(9000000)) + R"(,"vd":-)" +
               std::to_string(small(60000)) + R"(.0,"sr":44100})";
    }

    std::string song(int artists) {
        std::string ar = "[";
        for (int i = 0; i < artists; ++i) {
            if (i) ar += ',';
            ar += artist();
        }
        ar += ']';
        // Two ids side by side give 12 to 20 digits, so the bare "pic" number below, cut to 17
        // characters, is always at least 12 digits.
        const std::string pic = std::to_string(id()) + std::to_string(id());
        return R"({"name":")" + words(1 + small(3)) + R"(","id":)" + std::to_string(id()) +
               R"(,"pst":0,"t":0,"ar":)" + ar + R"(,"alia":[],"pop":)" +
               std::to_string(small(101)) + R"(.0,"st":0,"rt":"","fee":)" +
               std::to_string(small(9)) + R"(,"v":)" + std::to_string(small(100)) +
               R"(,"crbt":null,"cf":"","al":{"id":)" + std::to_string(id()) + R"(,"name":")" +
               words(2) + R"(","picUrl":"http://p1.music.126.net/)" + pic + R"(/)" + pic +
               R"(.jpg","tns":[],"pic_str":")" + pic + R"(","pic":)" + pic.substr(0, 17) +
               R"(},"dt":)" + std::to_string(120000 + small(240000)) + R"(,"h":)" +
               quality(320000) + R"(,"m":)" + quality(192000) + R"(,"l":)" + quality(128000) +
               R"(,"sq":null,"hr":null,"a":null,"cd":"01","no":)" + std::to_string(1 + small(12)) +
               R"(,"rtUrl":null,"ftype":0,"rtUrls":[],"djId":0,"copyright":1,"s_id":0,)"
               R"("mark":8192,"originCoverType":0,"resourceState":true,"version":)" +
               std::to_string(small(50)) +
               R"(,"single":0,"noCopyrightRcmd":null,"rtype":0,"rurl":null,"mst":9,"cp":)" +
               std::to_string(small(2000000)) + R"(,"mv":0,"publishTime":)" +
               std::to_string(1000000000000LL + id()) + "}";
    }

    std::string privilege() {
        return R"({"id":)" + std::to_string(id()) +
               R"(,"fee":8,"payed":0,"st":0,"pl":320000,)"
               R"("dl":0,"sp":7,"cp":1,"subp":1,"cs":false,"maxbr":999000,"fl":320000,)"
               R"("toast":false,"flag":)" +
               std::to_string(small(300)) +
               R"(,"preSell":false,"playMaxbr":999000,"downloadMaxbr":999000,)"
               R"("chargeInfoList":[{"rate":128000,"chargeUrl":null,"chargeMessage":null,)"
               R"("chargeType":0},{"rate":320000,"chargeUrl":null,"chargeMessage":null,)"
               R"("chargeType":1}]})";
    }

  private:
    std::mt19937 rng_;
};

}  // namespace

// The list stops once it is within 64 bytes of the budget, leaving room for the wrapper. A whole
// song is always appended, so the result can run past bytes. A budget of 64 or less gives an empty
// list with songCount 0.
std::string make_search_result(std::size_t bytes) {
    Generator g(1);
    std::string songs;
    int count = 0;
    while (songs.size() + 64 < bytes) {
        if (count++) songs += ',';
        songs += g.song(1 + g.small(3));
    }
    return R"({"result":{"songs":[)" + songs + R"(],"hasMore":true,"songCount":)" +
           std::to_string(count) + R"(},"code":200})";
}

// Each step adds one entry to each of the three lists, so tracks, trackIds and privileges always
// match trackCount. The 512 bytes leave room for the playlist's own fields.
std::string make_playlist(std::size_t bytes) {
    Generator g(2);
    std::string tracks, ids, privileges;
    int count = 0;
    while (tracks.size() + ids.size() + privileges.size() + 512 < bytes) {
        if (count++) {
            tracks += ',';
            ids += ',';
            privileges += ',';
        }
        tracks += g.song(1 + g.small(3));
        ids += R"({"id":)" + std::to_string(g.id()) + R"(,"v":)" + std::to_string(g.small(99)) +
               R"(,"t":0,"at":1600000000000,"alg":null,"uid":)" + std::to_string(g.id()) +
               R"(,"rcmdReason":""})";
        privileges += g.privilege();
    }
    return R"({"code":200,"relatedVideos":null,"playlist":{"id":)" + std::to_string(g.id()) +
           R"(,"name":")" + g.words(3) +
           R"(","coverImgUrl":"http://p2.music.126.net/cover.jpg","creator":{"nickname":")" +
           g.words(1) + R"(","userId":)" + std::to_string(g.id()) + R"(},"trackCount":)" +
           std::to_string(count) + R"(,"tracks":[)" + tracks + R"(],"trackIds":[)" + ids +
           R"(]},"privileges":[)" + privileges + "]}";
}

// Every song carries five artists, and a count of 0 or less gives {"songs":[]}.
std::string make_song_array(int count) {
    Generator g(3);
    std::string songs;
    for (int i = 0; i < count; ++i) {
        if (i) songs += ',';
        songs += g.song(5);
    }
    return R"({"songs":[)" + songs + "]}";
}

}  // namespace quarvel::bench
