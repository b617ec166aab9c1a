/*
 * Runs the search in fixed steps on one connection: open in search mode from a chosen local
 * adapter, send the update-mode request, and take a snapshot of the addresses that answered. It
 * then sends an announcement, restarts each address and closes. Waits between steps go through
 * pause, so a stop shortens them. Once the connection is open, a stop never skips a restart or the
 * final Disconnect.
 */
#include "handheld/Search.h"

#include "handheld/Kavelo.h"
#include "handheld/Waiting.h"
#include "net/Helpers.h"

#include <algorithm>

namespace kavelo {

namespace {
constexpr uint32_t kAfterUpdateRequestMs = 500;
constexpr uint32_t kAfterAnnounceMs = 500;
constexpr uint32_t kBetweenRestartsMs = 100;
constexpr uint32_t kAfterRestartsMs = 6000;
} // namespace

TSearchResult SearchHandhelds(TKavelo& kavelo, const QString& IpText, uint16_t Port,
                              const TSearchLog& log, const std::function<bool()>& stop) {
  const auto pause = [&stop](uint32_t ms) {
    if (stop)
      WaitUntil(ms, stop);
    else
      Delay(ms);
  };
  TSearchResult result;
  QString from = IpText;
  // An IpText outside every local subnet, or unreadable, gives InvalidIP here; the search then
  // starts from the first local adapter.
  if (LocalIPInSubnet(StrToIP(from, InvalidIP)) == InvalidIP) {
    from = IPToStr(FirstLocalIP());
    log(QStringLiteral("LocalIP leer, versuche Adapter ") + from);
  }
  if (!kavelo.Search(from, Port)) return result;
  result.Opened = true;
  QString ignored;
  kavelo.HMUpdateInit(ignored); // waits for the first reply while announcements arrive
  pause(kAfterUpdateRequestMs);
  // The list is fixed here: an address that answers later is neither logged nor restarted.
  QStringList List = kavelo.PeerIPs();
  std::sort(List.begin(), List.end()); // text order: 192.168.0.10 before 192.168.0.9
  for (const QString& address : List)
    log(LocalizedText(196) + " Peer IP " + address);
  const uint8_t announce[] = {0x05, 0x00, 0x10, 0x00, 0x12};
  kavelo.Transmit(announce, sizeof announce);
  pause(kAfterAnnounceMs);
  for (const QString& address : List) {
    kavelo.Restart(address);
    log(LocalizedText(192) + " Peer IP " + address);
    if (stop && stop()) continue; // restarted all the same, without the pause between
    Delay(kBetweenRestartsMs);
  }
  if (!List.isEmpty()) pause(kAfterRestartsMs);
  result.Stopped = stop && stop();
  kavelo.Disconnect();
  result.Found = List;
  return result;
}

QString ConnectLogLine(const QString& IpText, uint16_t Port) {
  return LocalizedText(197) + " " + IpText + " Port " + QString::number(Port);
}

} // namespace kavelo
