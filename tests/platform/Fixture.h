// A runtime with no services, on an empty assets folder, for tests of the display tree, tweens
// and timers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/Runtime.h"

namespace vel::test {

struct RuntimeTest : ::testing::Test {
    // One folder per test: CTest runs the tests of this program in parallel processes.
    std::string assets =
        (std::filesystem::path(::testing::TempDir()) /
         (std::string("velmora-assets-") + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
          "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(::getpid())))
            .string();
    Runtime rt{Services{}, assets, 7};
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(assets, ec);
    }

    // An element with a 100 x 100 rectangle, added under the stage.
    DisplayObject& box(const std::string& name, double x = 0, double y = 0, DisplayObject* parent = nullptr) {
        auto d = std::make_unique<DisplayObject>(rt, name);
        d->setShape(ShapeContent{ShapeContent::Rect, 100, 100});
        d->x = x;
        d->y = y;
        return *(parent ? parent : &rt.stage())->addChild(std::move(d));
    }
    DisplayObject& group(const std::string& name, DisplayObject* parent = nullptr) {
        return *(parent ? parent : &rt.stage())->addChild(std::make_unique<DisplayObject>(rt, name));
    }
    void write(const std::string& rel, const std::string& text) {
        auto p = std::filesystem::path(assets) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
};

}  // namespace vel::test
