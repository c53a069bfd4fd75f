#pragma once

// The platform the per-platform branches follow. Linux runs here; tests set others.
enum class Os { Android, iOS, Windows, Linux, macOS };

Os currentOs();
void setCurrentOs(Os os);
// Windows, Linux and macOS.
bool isDesktop();
bool isDesktop(Os os);
const char *osName(Os os);
