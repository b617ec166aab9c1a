#pragma once
// The shared endpoints of a run: at most one per local address, bound where the handheld's own
// endpoint would bind (the adapter that serves the handheld's subnet, else all addresses), and
// the link factory that the run's connections take.

#include "handheld/HandheldProtocol.h"
#include "handheld/KaveloLink.h"
#include "handheld/SharedEndpoint.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kavelo {

class TEndpointPool {
public:
  explicit TEndpointPool(uint16_t localPort = handheld::kKaveloPort,
                         size_t routeBound = TSharedEndpoint::kDefaultRouteBound);
  // Closes the endpoints that no link uses any more; the others stay open until their last link
  // goes.
  ~TEndpointPool();
  TEndpointPool(const TEndpointPool&) = delete;
  TEndpointPool& operator=(const TEndpointPool&) = delete;

  // The local address whose endpoint serves handheld (0: all local addresses).
  static uint32_t LocalAddressFor(uint32_t handheld);

  // Opens the endpoints that these handhelds need, before anything is sent: on the first that
  // cannot be bound, closes again those this call opened and returns false with the reason.
  bool OpenFor(const std::vector<uint32_t>& handhelds, TEndpointFailure* failure = nullptr);
  // The endpoint serving handheld, opened now if it is not yet; null with the reason when it
  // cannot be bound. From any thread.
  std::shared_ptr<TSharedEndpoint> EndpointFor(uint32_t handheld,
                                               TEndpointFailure* failure = nullptr);
  size_t EndpointCount() const;

  // For TKavelo::SetLinkFactory; usable from any thread. A link for an address that has a
  // connection already, or whose endpoint cannot be bound, or asked for once the pool is gone, is
  // a TRoutedLink without server that says why.
  TKaveloLinkFactory LinkFactory() const;

  // The trace of every endpoint, those opened later too (called on their listener threads).
  void SetTrace(TSharedEndpoint::TTrace trace);

private:
  struct TState;
  std::shared_ptr<TState> fState;
};

} // namespace kavelo
