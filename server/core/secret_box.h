#pragma once
// Keeps a secret setting (the speech service's accessKeySecret) out of the settings file in
// clear: AES-256-GCM under a random key that belongs to the user, kept in the user's
// configuration folder with mode 0600 and made on first use. The program carries no key.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel {

class SecretBox {
  public:
    // `key_folder` holds the key file; default_key_folder() is the one the programs use.
    explicit SecretBox(std::filesystem::path key_folder);

    // $XDG_CONFIG_HOME/quarvel, or ~/.config/quarvel; empty when neither can be found.
    static std::filesystem::path default_key_folder();

    // The stored form of `clear`; "" for an empty secret, and "" when no key could be made
    // (the caller then stores nothing rather than the clear text). In that case `why`, when
    // given, says in a line for the log what stood in the way (never the secret).
    std::string protect(std::string_view clear, std::string* why = nullptr) const;

    enum class Status {
        kEmpty,      // nothing stored
        kClear,      // a clear value left by an older settings file
        kProtected,  // opened with the user's key
        kDamaged,    // looks protected but does not open (other key, broken text)
    };
    struct Opened {
        std::string text;  // empty unless kClear or kProtected
        Status status = Status::kEmpty;
    };
    Opened reveal(std::string_view stored) const;

    static bool looks_protected(std::string_view stored);

    const std::filesystem::path& key_file() const { return key_file_; }

  private:
    // The 32-byte key; empty when missing or unusable. `create` makes a new key when there is
    // no usable one; `why` then says what stood in the way of an empty result.
    std::string load_key(bool create, std::string* why = nullptr) const;

    std::filesystem::path key_folder_;
    std::filesystem::path key_file_;
};

}  // namespace quarvel
