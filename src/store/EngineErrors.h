#pragma once

#include <QString>

#include <exception>

// The store's text for an engine result code (primary or extended): full disk, read-only file,
// busy or locked database, unique name, ...; "未知错误" for any other code.
QString engineErrorText(int resultCode);

// The error a store job passes on: an engine error becomes a StorageException with the store's
// text (a UniqueConflictException for a unique column) and its detail goes to the log; any other
// error passes unchanged.
std::exception_ptr storeJobError(std::exception_ptr error);
