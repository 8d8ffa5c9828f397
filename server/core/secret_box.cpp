#include "server/core/secret_box.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/text/text_encoding.h"
#include "server/core/system_reason.h"

namespace quarvel {

namespace {

constexpr std::string_view kPrefix = "QVS1:";
// Binds each stored secret to its purpose, so a blob copied from elsewhere does not open.
constexpr std::string_view kContext = "Quarvel sys.ini accessKeySecret";
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Secrets are short; anything longer in the file is not one of ours.
constexpr std::size_t kMaxStored = 4096;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void tell(std::string* why, std::string text) {
    if (why != nullptr) *why = std::move(text);
}

void wipe(std::string& s) {
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

bool read_key_file(const std::filesystem::path& path, std::string& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(kKeyBytes);
    if (ok && (st.st_mode & 077) != 0) ::fchmod(fd, 0600);  // someone loosened it: tighten
    if (ok) {
        key.assign(kKeyBytes, '\0');
        std::size_t got = 0;
        while (got < kKeyBytes) {
            ssize_t n = ::read(fd, key.data() + got, kKeyBytes - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ok = got == kKeyBytes;
        if (!ok) wipe(key);
    }
    ::close(fd);
    return ok;
}

// Writes a fresh key beside the key file and moves it into place. With `replace` false an
// existing key file wins (two programs starting at once end up with the same key). On failure
// `error` is the errno of the call that failed (0 when it set none); the clean-up after it
// must not change what the log says.
bool write_new_key(const std::filesystem::path& path, bool replace, int& error) {
    error = 0;
    std::string key(kKeyBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes) != 1) return false;
    std::string tmp = path.string() + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error = errno;
        wipe(key);
        return false;
    }
    errno = 0;  // a short write sets none: no cause then, rather than an older one
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, key.data(), kKeyBytes) == static_cast<ssize_t>(kKeyBytes) &&
              ::fsync(fd) == 0;
    if (!ok) error = errno;
    wipe(key);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !(replace ? ::rename(tmp.c_str(), path.c_str()) == 0
                        : ::link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST)) {
        ok = false;
        error = errno;
    }
    ::unlink(tmp.c_str());
    return ok;
}

// The key folder, made when missing. On failure `error` is the cause: the errno of the call
// that failed, or ENOTDIR when something else stands at that path.
bool ensure_folder(const std::filesystem::path& folder, int& error) {
    error = 0;
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

}  // namespace

SecretBox::SecretBox(std::filesystem::path key_folder)
    : key_folder_(std::move(key_folder)),
      key_file_(key_folder_.empty() ? std::filesystem::path() : key_folder_ / "secret.key") {}

std::filesystem::path SecretBox::default_key_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "quarvel";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".config" / "quarvel";
    return {};
}

std::string SecretBox::load_key(bool create, std::string* why) const {
    std::string key;
    if (key_file_.empty()) {
        tell(why, "没有存放密钥的文件夹（XDG_CONFIG_HOME和HOME都不是绝对路径）");
        return key;
    }
    if (read_key_file(key_file_, key)) return key;
    if (!create) return key;
    int error = 0;
    if (!ensure_folder(key_folder_, error)) {
        tell(why, "无法使用密钥文件夹" + key_folder_.string() + "（" + system_reason(error) + "）");
        return key;
    }
    // No key yet: make one. A key file that exists but cannot be used is replaced; what it
    // protected could not be opened anyway.
    bool exists = ::access(key_file_.c_str(), F_OK) == 0;
    if (!write_new_key(key_file_, exists, error)) {
        tell(why, "无法写入密钥文件" + key_file_.string() + "（" + system_reason(error) + "）");
        return key;
    }
    if (!read_key_file(key_file_, key))
        tell(why, "无法读取密钥文件" + key_file_.string() + "（它须是本用户的32字节文件）");
    return key;
}

bool SecretBox::looks_protected(std::string_view stored) {
    return stored.starts_with(kPrefix);
}

std::string SecretBox::protect(std::string_view clear, std::string* why) const {
    if (clear.empty()) return {};
    std::string key = load_key(true, why);
    if (key.size() != kKeyBytes) return {};

    std::string blob(kNonceBytes + clear.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    bool ok = RAND_bytes(out, kNonceBytes) == 1;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    ok = ok && ctx &&
         EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                            reinterpret_cast<const unsigned char*>(key.data()), out) == 1 &&
         EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                           reinterpret_cast<const unsigned char*>(kContext.data()),
                           static_cast<int>(kContext.size())) == 1 &&
         EVP_EncryptUpdate(ctx.get(), out + kNonceBytes, &len,
                           reinterpret_cast<const unsigned char*>(clear.data()),
                           static_cast<int>(clear.size())) == 1 &&
         EVP_EncryptFinal_ex(ctx.get(), out + kNonceBytes + len, &len) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes,
                             out + kNonceBytes + clear.size()) == 1;
    wipe(key);
    if (!ok) {
        wipe(blob);
        tell(why, "加密失败");
        return {};
    }
    std::string stored = std::string(kPrefix) + base64_encode(blob);
    wipe(blob);
    return stored;
}

SecretBox::Opened SecretBox::reveal(std::string_view stored) const {
    Opened opened;
    if (stored.empty()) return opened;
    if (!looks_protected(stored)) {
        opened.text = std::string(stored);
        opened.status = Status::kClear;
        return opened;
    }
    opened.status = Status::kDamaged;
    if (stored.size() > kMaxStored) return opened;
    std::string blob = base64_decode(stored.substr(kPrefix.size()));
    if (blob.size() <= kNonceBytes + kTagBytes) return opened;
    std::string key = load_key(false);
    if (key.size() != kKeyBytes) return opened;

    const std::size_t text_len = blob.size() - kNonceBytes - kTagBytes;
    auto* in = reinterpret_cast<unsigned char*>(blob.data());
    std::string clear(text_len, '\0');
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    bool ok = ctx &&
              EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), in) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len,
                                reinterpret_cast<const unsigned char*>(kContext.data()),
                                static_cast<int>(kContext.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()), &len,
                                in + kNonceBytes, static_cast<int>(text_len)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                                  in + kNonceBytes + text_len) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(clear.data()) + len,
                                  &len) == 1;
    wipe(key);
    if (!ok) {
        wipe(clear);
        return opened;
    }
    opened.text = std::move(clear);
    opened.status = Status::kProtected;
    return opened;
}

}  // namespace quarvel
