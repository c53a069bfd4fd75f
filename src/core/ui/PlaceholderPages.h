#pragma once

#include <QString>

class QWidget;
class RootApp;

// Stand-in pages until the real screens are registered: the home page with its bar, and a page
// with a back button for the other routes.
QWidget *createPlaceholderHomePage(RootApp &root);
QWidget *createPlaceholderPage(RootApp &root, const QString &route);
