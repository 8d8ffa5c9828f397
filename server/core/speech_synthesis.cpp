#include "server/core/speech_synthesis.h"

#include <cctype>

#include "platform/http/http_transfer.h"
#include "server/core/speech_signature.h"

namespace quarvel {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value of the last header of that name in a block of "Name: value" CR LF lines.
std::string header_of(std::string_view block, std::string_view name) {
    std::string found;
    const std::string wanted = lower_ascii(name);
    std::size_t at = 0;
    while (at < block.size()) {
        std::size_t end = block.find('\n', at);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view line = block.substr(at, end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && lower_ascii(trim(line.substr(0, colon))) == wanted)
            found = std::string(trim(line.substr(colon + 1)));
        at = end + 1;
    }
    return found;
}

}  // namespace

std::string build_tts_url(std::string_view tts_base, std::string_view appkey,
                          std::string_view token, std::string_view text, std::string_view format,
                          std::string_view sample_rate, std::string_view voice, int volume,
                          int speech_rate, int pitch_rate) {
    std::string url(tts_base);
    url += kSpeechTtsPath;
    url += "?appkey=" + percent_encode_for_signature(appkey);
    url += "&token=" + percent_encode_for_signature(token);
    url += "&text=" + percent_encode_for_signature(text);
    url += "&format=" + percent_encode_for_signature(format);
    url += "&sample_rate=" + percent_encode_for_signature(sample_rate);
    url += "&voice=" + percent_encode_for_signature(voice);
    url += "&volume=" + std::to_string(volume);
    url += "&speech_rate=" + std::to_string(speech_rate);
    url += "&pitch_rate=" + std::to_string(pitch_rate);
    return url;
}

SpeechAnswer download_speech_audio(const std::string& url) {
    HttpTransferSpec spec;
    spec.url = url;
    spec.timeouts.connect_ms = 10000;
    spec.timeouts.receive_ms = 15000;
    spec.timeouts.total_ms = 30000;
    spec.max_body_bytes = kMaxSpeechAudioBytes;
    HttpTransferResult result = perform_http_transfer(spec);
    SpeechAnswer answer;
    if (!result.ok) return answer;
    answer.status = result.status;
    answer.content_type = header_of(result.headers, "Content-Type");
    answer.body = std::move(result.body);
    return answer;
}

bool is_speech_audio(const SpeechAnswer& answer) {
    return answer.status == 200 && lower_ascii(answer.content_type).rfind("audio/", 0) == 0 &&
           !answer.body.empty();
}

SpeechAudioFile fetch_speech_audio_file(const std::string& url,
                                        const std::filesystem::path& folder) {
    SpeechAudioFile out;
    const SpeechAnswer answer = download_speech_audio(url);
    if (!is_speech_audio(answer)) return out;
    out.file = PrivateTempFile::create(folder, "quarvel-speech-", ".mp3", answer.body);
    out.result =
        out.file.valid() ? SpeechAudioFile::Result::kAudio : SpeechAudioFile::Result::kNotWritten;
    return out;
}

}  // namespace quarvel
