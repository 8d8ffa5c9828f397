/*
 * Checks picture files before sending and again after receiving, gives the message for each failed
 * check, and turns file bytes into the Base64 text of a compressed block and back. Sending runs
 * encode_chat_picture; receiving runs decode_chat_picture. Decoding bounds the text length and the
 * block's stated size before anything is unpacked, then runs the same header check that sending
 * relies on.
 */
#include "client/core/chat/chat_pictures.h"

#include "base/byte_order.h"
#include "base/text/text_encoding.h"
#include "client/core/chat/picture_probe.h"
#include "toolkit/link/compressed_block.h"

namespace quarvel {

PictureFileCheck check_picture_bytes(std::string_view bytes) {
    ProbedPicture probed;
    probe_image_size(bytes, probed);
    if (probed.kind.empty() || probed.width <= 0 || probed.height <= 0) {
        return PictureFileCheck::kNotPicture;
    }
    // Multiplied in long long because two int sides can overflow int: 5000 x 4000 = 20,000,000
    // exceeds 4096 x 4096 = 16,777,216 and is refused.
    if (static_cast<long long>(probed.width) * probed.height > kMaxChatPicturePixels) {
        return PictureFileCheck::kTooManyPixels;
    }
    return PictureFileCheck::kOk;
}

std::string_view picture_check_text(PictureFileCheck check) {
    switch (check) {
        case PictureFileCheck::kOk:
            return {};
        case PictureFileCheck::kUnreadable:
            return "无法读取这个文件！";
        case PictureFileCheck::kTooLarge:
            return "图片太大了，请选择4MB以内的图片！";
        case PictureFileCheck::kTooManyPixels:
            return "图片尺寸太大了，请选择不超过4096×4096像素的图片！";
        case PictureFileCheck::kNotPicture:
            return "这个文件不是可以发送的图片！";
    }
    return {};
}

std::string encode_chat_picture(std::string_view file_bytes) {
    return base64_encode(compress_block(file_bytes));
}

Bytes decode_chat_picture(std::string_view base64_text) {
    // Base64 holds 3 bytes in 4 characters: a longer text cannot hold an allowed block.
    const std::size_t block_limit = kMaxReceivedPictureBytes + kMaxReceivedPictureBytes / 8 + 64;
    // With the 8 MiB limit, block_limit is 9,437,248 and the text limit is 3,145,749 x 4 + 8 =
    // 12,583,004 characters.
    if (base64_text.size() > block_limit / 3 * 4 + 8) return {};
    const Bytes block = base64_decode(base64_text);
    if (block.size() < kCompressedBlockHeaderSize) return {};
    // The stated length is checked before anything is unpacked.
    const std::uint32_t stated = get_u32_le(block.data() + 4);
    // A stated length of zero is refused as well as one above the limit.
    if (stated == 0 || stated > kMaxReceivedPictureBytes) return {};
    Bytes picture = decompress_block(block);
    if (picture.size() > kMaxReceivedPictureBytes) return {};
    if (check_picture_bytes(picture) != PictureFileCheck::kOk) return {};
    return picture;
}

}  // namespace quarvel
