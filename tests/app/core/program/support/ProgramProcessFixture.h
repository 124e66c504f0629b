#pragma once

// A test fixture holding the program's sandbox and its first (running)
// instance: the sandbox is prepared before each test, and a first instance
// still running at the end is killed. Included by test files only: the program's
// path comes from the test target (MIXORA_PROGRAM).

#include "ProgramProcess.h"
#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace programtest
{

class ProgramProcessFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Application();
        QString reason;
        ASSERT_TRUE(mSandbox.Prepare(&reason)) << reason.toStdString();
    }

    void TearDown() override
    {
        if (mFirst.state() != QProcess::NotRunning)
        {
            mFirst.kill();
            mFirst.waitForFinished(kProcessWaitMs);
        }
    }

    ProgramSandbox mSandbox{QStringLiteral(MIXORA_PROGRAM)};
    QProcess mFirst;
};

} // namespace programtest
