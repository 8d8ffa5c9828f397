#pragma once
// Guarded continuations: "run this on the window thread after N ms, unless its owner is gone or
// the moment has passed". They take the place of waits that keep the window alive: the handler
// that would have waited returns, and the rest of its work runs later as a continuation.
//
// An owner holds a Lifetime; continuations and worker results carry its LifeToken and are
// dropped once the Lifetime is destroyed. A continuation may also carry a check that runs just
// before it (the same song still current, the service still running) and drops it when false.
// Timed continuations run on the runtime's clocks, so the manual-clock test hook drives them.

#include <functional>
#include <memory>

namespace quarvel::runtime {

class LifeToken {
  public:
    LifeToken() = default;
    // False once the owner is gone (and for a token that never had one).
    bool alive() const { return !flag_.expired(); }

  private:
    friend class Lifetime;
    explicit LifeToken(std::weak_ptr<void> flag) : flag_(std::move(flag)) {}
    std::weak_ptr<void> flag_;
};

class Lifetime {
  public:
    Lifetime() : flag_(std::make_shared<int>(0)) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    LifeToken token() const { return LifeToken(flag_); }
    // Drops every continuation and result still pending for this owner; new ones are guarded
    // by the fresh token.
    void renew() { flag_ = std::make_shared<int>(0); }

  private:
    std::shared_ptr<void> flag_;
};

using Check = std::function<bool()>;

// Runs `task` on the window thread once `ms` have passed (0: at the next clock pass), unless
// the owner is gone or `still` says no. Call on the window thread. Returns an id for cancel.
int after(int ms, LifeToken owner, std::function<void()> task, Check still = {});
// Drops a pending continuation; unknown or finished ids are ignored.
void cancel(int id);
// Continuations still waiting (for tests and shutdown).
int pending_continuations();

}  // namespace quarvel::runtime
