#pragma once

// A test of whole file jobs: a fresh directory, settings the test fills in, and an engine
// that runs one job at a time with them.

#include "engine/conv_engine.h"
#include "platform/exceptions.h"
#include "support/engine_harness.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace moj::test {

class FileJobFixture : public ::testing::Test {
protected:
    void SetUp() override { engine.AllocBuffers(); }

    TMOJFile Entry(const std::string& name) const
    {
        TMOJFile entry;
        entry.Path = dir / name;
        entry.FileName = name;
        return entry;
    }

    // A fresh output entry, as the file list makes one.
    TMOJFile OutputEntry(const std::string& name) const
    {
        TMOJFile entry = Entry(name);
        entry.Conversion = kNoOutputCode;
        return entry;
    }

    // Runs the job with the fixture's settings; the message of what it raised, or empty.
    std::string Run(TMOJFile& entry, TMOJFile* output = nullptr)
    {
        engine.UseSettings(settings);
        try {
            RunConvertJob(engine, entry, output);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    TConvSettings settings;
    TempDir dir;
    TConvEngine engine;
};

} // namespace moj::test
