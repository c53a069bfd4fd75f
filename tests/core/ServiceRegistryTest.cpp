/*
 * Checks that the registry keeps one instance per type, reports missing ones, and runs a
 * Controller's hooks when it is put and removed.
 */
#include "core/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because the "destroyed" event is recorded while the object itself is going away.
std::vector<std::string> g_events;

struct Plain
{
    int value = 0;
};

struct Hooked : Controller
{
    void onStart() override { g_events.push_back("start"); }
    void onClose() override { g_events.push_back("close"); }
    ~Hooked() override { g_events.push_back("destroyed"); }
};

} // namespace

TEST(ServiceRegistry, PutFindRemove)
{
    ServiceRegistry reg;
    EXPECT_FALSE(reg.isRegistered<Plain>());
    EXPECT_THROW(reg.find<Plain>(), ServiceNotRegistered);
    reg.put(std::make_unique<Plain>(Plain{7}));
    EXPECT_TRUE(reg.isRegistered<Plain>());
    EXPECT_EQ(reg.find<Plain>().value, 7);
    // A second registration keeps the first instance.
    reg.put(std::make_unique<Plain>(Plain{8}));
    EXPECT_EQ(reg.find<Plain>().value, 7);
    reg.remove<Plain>();
    // tryFind() returns null for a missing type where find() throws.
    EXPECT_EQ(reg.tryFind<Plain>(), nullptr);
}

TEST(ServiceRegistry, ControllerHooksRunOnPutAndRemove)
{
    g_events.clear();
    {
        ServiceRegistry reg;
        reg.put(std::make_unique<Hooked>());
        EXPECT_EQ(g_events, (std::vector<std::string>{"start"}));
        reg.remove<Hooked>();
        EXPECT_EQ(g_events, (std::vector<std::string>{"start", "close", "destroyed"}));
        // Registered again so that the registry's own destruction, at the end of the block, has an
        // instance to destroy.
        reg.put(std::make_unique<Hooked>());
    }
    EXPECT_EQ(g_events.back(), "destroyed");
}
