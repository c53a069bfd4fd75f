/*
 * Gives each test its own log, peer and client, joined in SetUp through the base URL of the
 * started peer.
 */
#pragma once

#include "support/AwaitFuture.h"
#include "support/SyncPeer.h"
#include "sync/SyncClient.h"
#include "sync/SyncException.h"
#include "sync/SyncLog.h"

#include <gtest/gtest.h>

// A client talking to a fresh loopback peer.
class SyncClientFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.start());
        client.setServerUrl(peer.baseUrl());
        client.setLockRetryDelayMs(1);
    }

    SyncPeer::Fault fault(int status, const QByteArray &body) const
    {
        SyncPeer::Fault f;
        f.status = status;
        f.body = body;
        return f;
    }

    // Declared before the client, which is given its address, so the log outlives it.
    SyncLog log;
    SyncPeer peer;
    SyncClient client{&log};
};
