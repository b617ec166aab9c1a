#pragma once
// The link of one handheld over a shared endpoint: the same frames on the wire as the handheld's
// own endpoint sends, to the handheld's address from the shared socket; it hears only what its
// handheld sends.

#include "handheld/KaveloLink.h"
#include "handheld/SharedEndpoint.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace kavelo {

class TRoutedLink final : public IKaveloLink {
public:
  // Registers the handheld's route on the calling thread, where its frames are then delivered to
  // handler. When the address has a connection already, the link is not usable (HasServer false).
  TRoutedLink(std::shared_ptr<TSharedEndpoint> endpoint, uint32_t handheld, uint16_t port,
              TKaveloDataEvent handler);
  // A link that could not be set up, and why: every send fails, HasServer is false.
  TRoutedLink(uint32_t handheld, QString failure, TSocketError error = {});
  ~TRoutedLink() override;
  TRoutedLink(const TRoutedLink&) = delete;
  TRoutedLink& operator=(const TRoutedLink&) = delete;

  bool Transmit(const uint8_t* Buffer, uint16_t Length) override;
  // Refused: a connection of a run talks to its one handheld.
  bool Broadcast(const uint8_t* Buffer, uint16_t Length) override;
  bool SendFrame(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize) override;
  bool SendFrameTo(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize,
                   const QString& IPAddress) override;
  bool HasServer() const override { return fRoute != nullptr; }
  // The system's reason when the endpoint could not be bound; for a link refused by the run
  // (its address has a connection already, the run is over), code 0 and the reason in words.
  TSocketError OpenError() const override { return fOpenError; }
  bool ServerActive() const override { return fRoute && fEndpoint->Active(); }
  bool HasBinding() const override { return ServerActive(); }
  QString LocalIP() const override;
  // Every frame it delivers comes from its handheld.
  QString PeerIP() const override { return fHandheldText; }

  uint32_t Handheld() const { return fHandheld; }
  // Empty for a usable link.
  const QString& Failure() const { return fFailure; }
  TRouteCounters Counters() const;

private:
  bool Send(uint32_t address, uint16_t header, const uint8_t* payload, size_t payloadSize);

  std::shared_ptr<TSharedEndpoint> fEndpoint;
  std::shared_ptr<TSharedEndpoint::TRoute> fRoute;
  const uint32_t fHandheld;
  const QString fHandheldText;
  const uint16_t fPort = 0;
  QString fFailure;
  TSocketError fOpenError;
};

} // namespace kavelo
