#pragma once

#include "store/AppException.h"

// An error of the sync client: a failed request, a refused response or a failed transfer.
class SyncException : public AppException
{
public:
    using AppException::AppException;
};

// A server note whose content does not match its hash; ends the run.
class SyncIntegrityException : public AppException
{
public:
    using AppException::AppException;
};

// Raised at a stop check once a stop has been requested.
class SyncStoppedException : public AppException
{
public:
    SyncStoppedException() : AppException(QStringLiteral("同步已停止")) {}
};
