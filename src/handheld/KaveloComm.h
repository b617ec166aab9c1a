/*
 * Adapts the UDP command-station device to the handheld link interface, forwarding the link's
 * sends and queries to the inherited device and its server.
 */
#pragma once

#include "handheld/KaveloLink.h"
#include "net/OrvoCommDevice.h"

namespace kavelo {

// The link endpoint with the handheld's own sends.
class TKaveloComm : public TOrvoCommDevice, public IKaveloLink {
public:
  TKaveloComm(uint32_t aIPAddress, TKaveloDataEvent aHandler, uint16_t udpPort,
              uint16_t localPort);

  bool Transmit(const uint8_t* Buffer, uint16_t Length) override;
  bool Broadcast(const uint8_t* Buffer, uint16_t Length) override;
  // The handheld's, not the command station's restart.
  using IKaveloLink::Restart;
  bool SendFrame(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize) override;
  bool SendFrameTo(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize,
                   const QString& IPAddress) override;
  // HasServer, ServerActive and HasBinding read the inherited server, and each is false when there
  // is none.
  bool HasServer() const override { return Server() != nullptr; }
  // Overridden so that the link reports the device's open error rather than the interface's empty
  // default.
  TSocketError OpenError() const override { return TOrvoCommDevice::OpenError(); }
  bool ServerActive() const override { return Server() && Server()->Active(); }
  bool HasBinding() const override { return Server() && Server()->Binding(); }
  QString LocalIP() const override;
  QString PeerIP() const override;

  // Matches TKaveloLinkFactory, so it can serve as the connection's link factory.
  static std::unique_ptr<IKaveloLink> Create(uint32_t Address, TKaveloDataEvent Handler,
                                             uint16_t Port, uint16_t LocalPort);
};

} // namespace kavelo
