// The system's adapter list, ARP cache and route lookup, as the address helpers see them.

#include "PlatformTestSupport.h"
#include "platform/Platform.h"

#include <algorithm>

namespace kavelo::test {
namespace {

// True when any row carries the address; the other fields of a row are not compared.
bool HasRow(const std::vector<TArpRow>& rows, uint32_t address) {
  return std::any_of(rows.begin(), rows.end(),
                     [&](const TArpRow& r) { return r.Address == address; });
}

// Drops the names and keeps the system's order, so the comparison with TOwnNetwork::Adapters also
// checks order, loopback last included.
std::vector<TAdapterAddress> Addresses(const std::vector<TAdapterInfo>& adapters) {
  std::vector<TAdapterAddress> list;
  for (const auto& a : adapters)
    list.push_back({a.IpAddress, a.IpMask});
  return list;
}

// Whatever the machine: every adapter is named and has a usable address and mask; loopback
// is missing on Windows and last on Linux, which imitates it.
TEST(Platform, AdapterListHoldsConnectedAdaptersWithLoopbackOnlyLastOnLinux) {
  const auto adapters = CreateSystemPlatform()->AdapterList();
  for (size_t i = 0; i < adapters.size(); ++i) {
    const auto& a = adapters[i];
    SCOPED_TRACE(a.Name + " " + a.IpAddress + "/" + a.IpMask);
    EXPECT_FALSE(a.Name.empty());
    const auto address = IpFromText(a.IpAddress);
    ASSERT_TRUE(address && IpFromText(a.IpMask));
    EXPECT_NE(*address, 0u);
    const bool loopback = (*address & 0xFF) == 127;
#ifdef _WIN32
    EXPECT_FALSE(loopback);
#else
    // Loopback must be the last adapter and only the last.
    EXPECT_EQ(loopback, i + 1 == adapters.size());
#endif
  }
#ifndef _WIN32
  ASSERT_FALSE(adapters.empty());
  EXPECT_EQ(adapters.back().IpAddress, "127.0.0.1");
  EXPECT_EQ(adapters.back().IpMask, "255.0.0.0");
#endif
}

TEST(Platform, AdapterListIsExactlyTheTestNetworksOwn) {
  RunInOwnNetwork([](const TOwnNetwork& network) {
    EXPECT_EQ(Addresses(CreateSystemPlatform()->AdapterList()), network.Adapters);
  });
}

TEST(Platform, RouteSourceIsTheAddressThatServesTheTarget) {
  const auto platform = CreateSystemPlatform();
  EXPECT_EQ(platform->RouteSourceAddress(Ip(127, 0, 0, 2)), Ip(127, 0, 0, 1));
  RunInOwnNetwork([](const TOwnNetwork& network) {
    const uint32_t neighbour = (network.Local & 0x00FFFFFFu) | (uint32_t{9} << 24);
    EXPECT_EQ(CreateSystemPlatform()->RouteSourceAddress(neighbour), network.Local);
  });
}

TEST(Platform, ArpTableShowsPlantedRowsAndDeletesOneOfThem) {
  RunInOwnNetwork([](const TOwnNetwork& network) {
    // Exactly two rows: the first is deleted and the second must survive, which shows the deletion
    // takes one row and not the whole subnet.
    ASSERT_EQ(network.PlantedArp.size(), 2u);
    const uint32_t gone = network.PlantedArp[0];
    const uint32_t kept = network.PlantedArp[1];
    const auto platform = CreateSystemPlatform();
    const auto before = platform->ArpTable();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(HasRow(*before, gone));
    ASSERT_TRUE(HasRow(*before, kept));
    // Deletes with the row exactly as the table reported it, not with a row built from the address
    // alone.
    for (const TArpRow& row : *before) {
      if (row.Address == gone) {
        EXPECT_TRUE(platform->DeleteArpRow(row));
      }
    }
    const auto after = platform->ArpTable();
    ASSERT_TRUE(after.has_value());
    // Under Wine the delete reports success and leaves the row, so only the surviving row is
    // checked there.
    if (!RunningUnderWine()) {
      EXPECT_FALSE(HasRow(*after, gone));
    }
    EXPECT_TRUE(HasRow(*after, kept));
  });
}

} // namespace
} // namespace kavelo::test
