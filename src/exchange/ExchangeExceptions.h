#pragma once

#include "store/AppException.h"

// Errors of the folder import, the notebook and note export and the read-back of an exported
// note; each carries the message shown to the user.
class ImportException : public AppException
{
public:
    using AppException::AppException;
};

class ExportException : public AppException
{
public:
    using AppException::AppException;
};

class ReimportException : public AppException
{
public:
    using AppException::AppException;
};
