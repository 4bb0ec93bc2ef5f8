// The Windows port enumeration with the setup device functions' answers
// injected; on Windows also the system's own answers (under Wine: no devices).
#include "serialscan32.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using orva::serialscan32::comportsFrom;
using orva::serialscan32::DeviceAnswer;
using Kind = DeviceAnswer::Kind;

namespace {

// Answers from a list; past its end, NoMore.
auto answersFrom(std::vector<DeviceAnswer> answers, std::vector<unsigned>* asked = nullptr) {
    // The lambda keeps its own copy of the answers, so it outlives the temporary list passed in;
    // when asked is given, it records each index in the order comportsFrom requests it.
    return [answers, asked](unsigned index) {
        if (asked) asked->push_back(index);
        // Any index past the list gets NoMore, e.g. a list of two answers yields NoMore for index
        // 2 onward.
        return index < answers.size() ? answers[index] : DeviceAnswer{Kind::NoMore, {}};
    };
}

}  // namespace

TEST(Serialscan32, DevicesUpToTheFirstNoMoreInOrder) {
    std::vector<unsigned> asked;
    // The NoMore at index 3 stops the walk, so the fifth entry is never requested and asked holds
    // only 0 to 3.
    const auto ports = comportsFrom(answersFrom({{Kind::Device, "Communications Port (COM1)"},
                                                 {Kind::Device, "USB Serial Port (COM12)"},
                                                 {Kind::Device, ""},  // a device without a friendly name
                                                 {Kind::NoMore, {}},
                                                 {Kind::Device, "never asked (COM9)"}},
                                                &asked));
    // COM1 is expected plain but COM12 with the device-namespace prefix, and a device with an
    // empty friendly name gives an empty pair.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"COM1", "Communications Port (COM1)"}, {"\\\\.\\COM12", "USB Serial Port (COM12)"}, {"", ""}};
    EXPECT_EQ(ports, expected);
    EXPECT_EQ(asked, (std::vector<unsigned>{0, 1, 2, 3}));
}

TEST(Serialscan32, FailureEndsTheEnumerationWithTheFunctionsName) {
    try {
        // The Failed answer carries a function name, and the message appends " failed" to it; the
        // device found before it is not returned.
        comportsFrom(answersFrom({{Kind::Device, "A (COM1)"}, {Kind::Failed, "SetupDiEnumDeviceInterfaces"}}));
        FAIL() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SetupDiEnumDeviceInterfaces failed");
    }
}

TEST(Serialscan32, AtMost256Devices) {
    // This source never answers NoMore, so the cap of 256 is what ends the walk.
    const auto ports = comportsFrom([](unsigned index) {
        return DeviceAnswer{Kind::Device, "Port (COM" + std::to_string(index + 1) + ")"};
    });
    EXPECT_EQ(ports.size(), 256u);
}

#ifdef _WIN32
TEST(Serialscan32, SystemEnumerationAnswers) {
    // Both modes are checked only for not throwing, since under Wine the system lists no devices.
    for (bool availableOnly : {true, false}) {
        EXPECT_NO_THROW(orva::serialscan32::comports(availableOnly));
        EXPECT_NO_THROW(orva::serialscan32::getPortMap(availableOnly));
    }
}
#endif
