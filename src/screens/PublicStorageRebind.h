#pragma once

class HomeController;
class ServiceRegistry;

// After the storage root moved to the Android public notes folder: the database reopens under the
// new root, then the home lists reload.
void bindPublicStorageRebind(ServiceRegistry &services, HomeController &home);
