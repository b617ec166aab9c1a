// Windows: adapters from GetAdaptersInfo, the ARP cache from GetIpNetTable (IP Helper API).

#include "Platform.h"
#include "WinsockSupport.h"

// winsock2.h first: it brings windows.h in the order Winsock 2 needs.
// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <map>
#include <mutex>
#include <utility>

namespace kavelo {

namespace {

class WindowsPlatform final : public IPlatform {
public:
  std::vector<TAdapterInfo> AdapterList() override {
    std::vector<TAdapterInfo> adapters;
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return adapters;
    // The list is a chain of IP_ADAPTER_INFO records inside one block; keep it aligned for them.
    std::vector<IP_ADAPTER_INFO> block(size / sizeof(IP_ADAPTER_INFO) + 1);
    size = static_cast<ULONG>(block.size() * sizeof(IP_ADAPTER_INFO));
    if (GetAdaptersInfo(block.data(), &size) != NO_ERROR) return adapters;
    for (const IP_ADAPTER_INFO* it = block.data(); it; it = it->Next) {
      const std::string address = it->IpAddressList.IpAddress.String;
      if (address.empty() || address == "0.0.0.0") continue; // not connected
      adapters.push_back({it->AdapterName, address, it->IpAddressList.IpMask.String});
    }
    return adapters;
  }

  std::optional<std::vector<TArpRow>> ArpTable() override {
    ULONG size = 0;
    const DWORD sizing = GetIpNetTable(nullptr, &size, FALSE);
    if (sizing == ERROR_NO_DATA) return std::vector<TArpRow>{}; // an empty cache
    if (sizing != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
    std::vector<MIB_IPNETTABLE> block(size / sizeof(MIB_IPNETTABLE) + 1);
    size = static_cast<ULONG>(block.size() * sizeof(MIB_IPNETTABLE));
    if (GetIpNetTable(block.data(), &size, FALSE) != NO_ERROR) return std::nullopt;
    const MIB_IPNETTABLE& table = block.front();
    std::vector<TArpRow> rows;
    std::map<std::pair<uint32_t, int>, MIB_IPNETROW> kept;
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
      const MIB_IPNETROW& row = table.table[i];
      const TArpRow arp{static_cast<uint32_t>(row.dwAddr), static_cast<int>(row.dwIndex)};
      rows.push_back(arp);
      kept.emplace(std::make_pair(arp.Address, arp.InterfaceIndex), row);
    }
    std::lock_guard lock(fRowsMutex);
    fRows = std::move(kept);
    return rows;
  }

  bool DeleteArpRow(const TArpRow& row) override {
    // DeleteIpNetEntry wants the row as the table gave it; a row from elsewhere still names the
    // address and the interface, which is what Windows looks at.
    MIB_IPNETROW native{};
    {
      std::lock_guard lock(fRowsMutex);
      const auto it = fRows.find({row.Address, row.InterfaceIndex});
      if (it != fRows.end()) native = it->second;
    }
    native.dwAddr = row.Address;
    native.dwIndex = static_cast<DWORD>(row.InterfaceIndex);
    // ERROR_ACCESS_DENIED for an ordinary user: the caller passes over the row.
    return DeleteIpNetEntry(&native) == NO_ERROR;
  }

  uint32_t RouteSourceAddress(uint32_t target) override {
    if (win::EnsureWinsock() != 0) return 0;
    // Connecting a datagram socket sends nothing; it only makes the system choose the route and
    // with it the source address, which getsockname then tells.
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return 0;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kRouteProbePort);
    to.sin_addr.s_addr = target;
    uint32_t source = 0;
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
      sockaddr_in local{};
      int len = sizeof local;
      if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0)
        source = local.sin_addr.s_addr;
    }
    closesocket(s);
    return source;
  }

private:
  static constexpr uint16_t kRouteProbePort = 21105; // any port: nothing is sent

  std::mutex fRowsMutex;
  std::map<std::pair<uint32_t, int>, MIB_IPNETROW> fRows;
};

} // namespace

std::shared_ptr<IPlatform> CreateSystemPlatform() {
  return std::make_shared<WindowsPlatform>();
}

} // namespace kavelo
