/*
 * Sends one handheld's frames through the shared endpoint and receives only through the route
 * registered for its address. Every send needs that route: after a refused or failed construction,
 * sends fail and the queries report nothing. With a route, frames are rebuilt from header and
 * payload and sent to the handheld at the link's port. Destruction deregisters the route.
 */
#include "handheld/RoutedLink.h"

#include "net/Frame.h"
#include "net/Helpers.h"

namespace kavelo {

using namespace handheld;

TRoutedLink::TRoutedLink(std::shared_ptr<TSharedEndpoint> endpoint, uint32_t handheld,
                         uint16_t port, TKaveloDataEvent handler)
    : fEndpoint(std::move(endpoint)), fHandheld(handheld), fHandheldText(IPToStr(handheld)),
      fPort(port) {
  // Register gives no route when the address has one already. The failure text then says so, or
  // names the missing endpoint, and the open error carries code 0 with that text.
  if (fEndpoint) fRoute = fEndpoint->Register(handheld, this, std::move(handler));
  if (fRoute) return;
  fFailure = fEndpoint ? fHandheldText + QStringLiteral(" has a connection in this run already")
                       : QStringLiteral("no endpoint serves ") + fHandheldText;
  fOpenError = TSocketError{0, fFailure.toStdString()};
}

TRoutedLink::TRoutedLink(uint32_t handheld, QString failure, TSocketError error)
    : fHandheld(handheld), fHandheldText(IPToStr(handheld)), fFailure(std::move(failure)),
      fOpenError(std::move(error)) {
  // A system error without text takes the failure words, so OpenError still has a reason to show.
  if (fOpenError.Text.empty()) fOpenError.Text = fFailure.toStdString();
}

TRoutedLink::~TRoutedLink() {
  // Deregister marks the route dead. When called from a thread other than the one that registered,
  // it waits until the deliveries running there have finished.
  if (fRoute) fEndpoint->Deregister(fRoute);
}

bool TRoutedLink::Send(uint32_t address, uint16_t header, const uint8_t* payload,
                       size_t payloadSize) {
  if (!fRoute) return false;
  // Header 0 asks for nothing to be sent, as on the handheld's own endpoint.
  if (header == 0) return true;
  const auto frame = BuildFrame(header, payload, payloadSize);
  return fEndpoint->Send(address, fPort, frame.data(), frame.size());
}

bool TRoutedLink::Transmit(const uint8_t* Buffer, uint16_t Length) {
  if (Length < kFrameHeadSize) return false;
  // The length field is written from the payload, never taken from the caller.
  return Send(fHandheld, ReadLE16(Buffer + 2), Buffer + kFrameHeadSize, Length - kFrameHeadSize);
}

bool TRoutedLink::Broadcast(const uint8_t*, uint16_t) {
  return false;
}

bool TRoutedLink::SendFrame(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize) {
  return Send(fHandheld, Header, SendData, SendDataSize);
}

bool TRoutedLink::SendFrameTo(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize,
                              const QString& IPAddress) {
  // As the handheld's own endpoint: true whatever became of the send.
  Send(StrToIP(IPAddress, InvalidIP), Header, SendData, SendDataSize);
  return true;
}

QString TRoutedLink::LocalIP() const {
  return fRoute ? fEndpoint->LocalIP() : QString();
}

TRouteCounters TRoutedLink::Counters() const {
  // Takes a snapshot under the route's lock; all counters are zero for a link without a route.
  return fRoute ? TSharedEndpoint::Counters(*fRoute) : TRouteCounters{};
}

} // namespace kavelo
