/*
 * Puts the handheld's frames onto the UDP command-station device. Whole frames from the connection
 * are split at the frame head into header and payload and passed to the base device's send or
 * broadcast. Received frames reach the connection's handler with this endpoint as sender. Create
 * matches the factory signature that the connection uses for its link.
 */
#include "handheld/KaveloComm.h"

#include "handheld/HandheldProtocol.h"

namespace kavelo {

using namespace handheld;

namespace {
// Turns the handler into the device's callback: the device pointer is dropped and self is passed
// in its place, so the handler gets this endpoint as Sender. The lambda only stores self here. An
// empty handler stays empty.
TDataReceivedEvent Adapt(TKaveloComm* self, TKaveloDataEvent handler) {
  if (!handler) return {};
  return [self, handler](TOrvoCommDevice*, uint16_t header, const uint8_t* data, uint16_t size) {
    handler(self, header, data, size);
  };
}
} // namespace

TKaveloComm::TKaveloComm(uint32_t aIPAddress, TKaveloDataEvent aHandler, uint16_t udpPort,
                         uint16_t localPort)
    : TOrvoCommDevice(aIPAddress, Adapt(this, std::move(aHandler)), udpPort, localPort) {}

bool TKaveloComm::Transmit(const uint8_t* Buffer, uint16_t Length) {
  // A frame shorter than its head has no header to read, so it is refused without a send. The
  // header is read from bytes 2 and 3, low byte first; the caller's length field is not used.
  if (Length < kFrameHeadSize) return false;
  return TOrvoCommDevice::SendFrame(ReadLE16(Buffer + 2), Buffer + kFrameHeadSize,
                                    static_cast<uint16_t>(Length - kFrameHeadSize), nullptr, 0,
                                    nullptr, 0);
}

bool TKaveloComm::Broadcast(const uint8_t* Buffer, uint16_t Length) {
  if (Length < kFrameHeadSize) return false;
  return BroadcastFrame(ReadLE16(Buffer + 2), Buffer + kFrameHeadSize,
                        static_cast<uint16_t>(Length - kFrameHeadSize), nullptr, 0, nullptr, 0);
}

bool TKaveloComm::SendFrame(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize) {
  return TOrvoCommDevice::SendFrame(Header, SendData, SendDataSize, nullptr, 0, nullptr, 0);
}

bool TKaveloComm::SendFrameTo(uint16_t Header, const uint8_t* SendData, uint16_t SendDataSize,
                              const QString& IPAddress) {
  return TOrvoCommDevice::SendFrameTo(Header, SendData, SendDataSize, IPAddress);
}

QString TKaveloComm::LocalIP() const {
  // Gives empty text when there is no server or the server has no binding.
  const auto* binding = Server() ? Server()->Binding() : nullptr;
  return binding ? binding->IP : QString();
}

QString TKaveloComm::PeerIP() const {
  const auto* binding = Server() ? Server()->Binding() : nullptr;
  return binding ? binding->PeerIP : QString();
}

std::unique_ptr<IKaveloLink> TKaveloComm::Create(uint32_t Address, TKaveloDataEvent Handler,
                                                 uint16_t Port, uint16_t LocalPort) {
  return std::make_unique<TKaveloComm>(Address, std::move(Handler), Port, LocalPort);
}

} // namespace kavelo
