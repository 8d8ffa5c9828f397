#pragma once
// The speech service's synthesis call: the address of one spoken text, the download of its MP3
// and the check that what came back is audio at all (an error answer is JSON).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "server/core/private_temp_file.h"

namespace quarvel {

inline constexpr std::string_view kSpeechTtsPath = "/stream/v1/tts";
inline constexpr std::string_view kSpeechFormat = "mp3";
inline constexpr std::string_view kSpeechSampleRate = "16000";
inline constexpr int kSpeechVolume = 100;
inline constexpr int kSpeechRate = 0;
inline constexpr int kSpeechPitchRate = 0;
// A spoken sentence is a few seconds of 16 kHz MP3; anything near this is no announcement.
inline constexpr std::size_t kMaxSpeechAudioBytes = 8u * 1024u * 1024u;

// `tts_base` + "/stream/v1/tts?appkey=..&token=..&text=..&format=..&sample_rate=..&voice=..
// &volume=..&speech_rate=..&pitch_rate=..". Every text is percent-encoded as the token request
// encodes (UTF-8, a blank as "%20"), so no value can add parameters of its own.
std::string build_tts_url(std::string_view tts_base, std::string_view appkey,
                          std::string_view token, std::string_view text, std::string_view format,
                          std::string_view sample_rate, std::string_view voice, int volume,
                          int speech_rate, int pitch_rate);

// One answer of the synthesis call.
struct SpeechAnswer {
    int status = 0;            // 0 when nothing came back
    std::string content_type;  // as the answer gave it
    Bytes body;
};

// GET of the address, bounded in time and size; blocks. Never on the window thread.
SpeechAnswer download_speech_audio(const std::string& url);

// Status 200, an "audio/..." content type and a body: something the media player may play.
bool is_speech_audio(const SpeechAnswer& answer);

// What a worker hands back for one announcement.
struct SpeechAudioFile {
    enum class Result { kAudio, kNotAudio, kNotWritten };
    Result result = Result::kNotAudio;
    PrivateTempFile file;  // valid with kAudio only; removed when the holder lets it go
};

// Downloads the announcement and, when it is audio, writes it to a new private file in
// `folder` (the system's temporary folder when empty). Blocks; for a worker.
SpeechAudioFile fetch_speech_audio_file(const std::string& url,
                                        const std::filesystem::path& folder);

}  // namespace quarvel
