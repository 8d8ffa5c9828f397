#pragma once
// Pictures in the chat: the checks a picture file passes before it is sent, and the checks a
// received picture passes before anything decodes it. A picture travels as the Base64 text of
// the compressed block of the file's bytes.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

// The largest picture file sent, and the largest picture a received message may unpack to.
inline constexpr std::size_t kMaxSentPictureBytes = 4u * 1024 * 1024;
inline constexpr std::size_t kMaxReceivedPictureBytes = 8u * 1024 * 1024;
// The most pixels a picture in the chat may claim.
inline constexpr long long kMaxChatPicturePixels = 4096LL * 4096LL;
// What the chat's pictures (avatars, pictures, emoticons, covers) may take as a whole.
// Decoded, at the size they are shown, in the window's chat list: a picture that arrives once
// this is spent is kept small, an animation showing its first frame only.
inline constexpr std::size_t kChatPictureMemory = 80u * 1024 * 1024;
// As they came, kept by the rows for showing them: beyond this the oldest rows let theirs go
// (their pictures stay on show).
inline constexpr std::size_t kChatPictureBytesHeld = 16u * 1024 * 1024;

enum class PictureFileCheck {
    kOk,
    kUnreadable,     // the file could not be read
    kTooLarge,       // larger than kMaxSentPictureBytes
    kTooManyPixels,  // a picture of more pixels than kMaxChatPicturePixels
    kNotPicture,     // no picture header this chat shows
};

// What the header says about picture bytes: kOk when they are a JPEG, PNG, GIF or BMP of a
// size within kMaxChatPicturePixels. Decoding them fully is the window's check.
PictureFileCheck check_picture_bytes(std::string_view bytes);

// What the listener is told when a picture cannot be sent.
std::string_view picture_check_text(PictureFileCheck check);

// The third field of 发送图片 for the file's bytes: Base64 of their compressed block.
std::string encode_chat_picture(std::string_view file_bytes);

// The picture bytes a received third field holds, or empty bytes when the text does not
// decode, its block claims more than kMaxReceivedPictureBytes, it does not unpack, or the
// unpacked bytes are no picture of an allowed size.
Bytes decode_chat_picture(std::string_view base64_text);

}  // namespace quarvel
