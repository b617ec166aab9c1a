/*
 * Keeps a run's shared endpoints, at most one per local address, in a state object behind a shared
 * pointer, with a mutex guarding the map. EndpointFor reuses the endpoint serving a handheld's
 * subnet or opens and records a new one; OpenFor does this up front for a whole list and undoes
 * its own openings if any fails. The link factory holds the state only weakly, so a link asked for
 * after the pool is gone becomes a routed link that carries the reason. SetTrace's trace is kept
 * in the state and given to each endpoint, including those opened later.
 */
#include "handheld/EndpointPool.h"

#include "handheld/RoutedLink.h"
#include "net/Helpers.h"

#include <map>
#include <mutex>

namespace kavelo {

struct TEndpointPool::TState {
  TState(uint16_t port, size_t bound) : LocalPort(port), RouteBound(bound) {}

  // The local address is worked out before the lock is taken; opened is set only when this call
  // creates the endpoint, so OpenFor can tell its own openings from ones already in the map.
  std::shared_ptr<TSharedEndpoint> EndpointFor(uint32_t handheld, TEndpointFailure* failure,
                                               bool* opened = nullptr) {
    const uint32_t local = LocalAddressFor(handheld);
    std::lock_guard lock(Mutex);
    // Handhelds that map to the same local address share this one endpoint.
    if (const auto it = Endpoints.find(local); it != Endpoints.end()) return it->second;
    auto endpoint = TSharedEndpoint::Open(local, LocalPort, RouteBound, failure);
    if (!endpoint) return nullptr;
    endpoint->SetTrace(Trace);
    Endpoints.emplace(local, endpoint);
    if (opened) *opened = true;
    return endpoint;
  }

  const uint16_t LocalPort;
  const size_t RouteBound;
  mutable std::mutex Mutex;
  std::map<uint32_t, std::shared_ptr<TSharedEndpoint>> Endpoints; // by local address
  TSharedEndpoint::TTrace Trace;
};

TEndpointPool::TEndpointPool(uint16_t localPort, size_t routeBound)
    : fState(std::make_shared<TState>(localPort, routeBound)) {}

// The endpoints stay open for the links that still use them.
TEndpointPool::~TEndpointPool() = default;

uint32_t TEndpointPool::LocalAddressFor(uint32_t handheld) {
  return LocalIPInSubnet(handheld);
}

bool TEndpointPool::OpenFor(const std::vector<uint32_t>& handhelds, TEndpointFailure* failure) {
  std::vector<uint32_t> openedHere;
  for (const uint32_t handheld : handhelds) {
    bool opened = false;
    if (fState->EndpointFor(handheld, failure, &opened)) {
      // Endpoints opened by earlier calls are left alone when this call rolls back.
      if (opened) openedHere.push_back(LocalAddressFor(handheld));
      continue;
    }
    // All or nothing: a run that cannot reach every handheld starts none.
    std::lock_guard lock(fState->Mutex);
    // Erasing drops only the map's reference; links that already hold the shared pointer keep
    // their endpoint.
    for (const uint32_t local : openedHere)
      fState->Endpoints.erase(local);
    return false;
  }
  return true;
}

std::shared_ptr<TSharedEndpoint> TEndpointPool::EndpointFor(uint32_t handheld,
                                                            TEndpointFailure* failure) {
  return fState->EndpointFor(handheld, failure);
}

size_t TEndpointPool::EndpointCount() const {
  std::lock_guard lock(fState->Mutex);
  return fState->Endpoints.size();
}

TKaveloLinkFactory TEndpointPool::LinkFactory() const {
  return [weak = std::weak_ptr<TState>(fState)](
             uint32_t Address, TKaveloDataEvent Handler, uint16_t Port,
             uint16_t LocalPort) -> std::unique_ptr<IKaveloLink> {
    // The lock fails once the pool, and with it the last strong reference to the state, is gone.
    const auto state = weak.lock();
    if (!state) return std::make_unique<TRoutedLink>(Address, QStringLiteral("the run has ended"));
    // A port of 0 takes whatever port the pool's endpoints are bound on; any other port must equal
    // it, since one endpoint per local address serves every link.
    if (LocalPort != 0 && LocalPort != state->LocalPort)
      return std::make_unique<TRoutedLink>(
          Address, QStringLiteral("the run's endpoints hold port ") +
                       QString::number(state->LocalPort) + QStringLiteral(", not ") +
                       QString::number(LocalPort));
    TEndpointFailure failure;
    auto endpoint = state->EndpointFor(Address, &failure);
    if (!endpoint)
      return std::make_unique<TRoutedLink>(Address, DescribeFailure(failure), failure.Error);
    return std::make_unique<TRoutedLink>(std::move(endpoint), Address, Port, std::move(Handler));
  };
}

// The trace is stored under the lock so that EndpointFor hands it to endpoints opened afterwards,
// and is applied here to those already open.
void TEndpointPool::SetTrace(TSharedEndpoint::TTrace trace) {
  std::lock_guard lock(fState->Mutex);
  fState->Trace = std::move(trace);
  for (auto& [local, endpoint] : fState->Endpoints)
    endpoint->SetTrace(fState->Trace);
}

} // namespace kavelo
