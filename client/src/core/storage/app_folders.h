#pragma once

#include <QString>

namespace norvale {

// The per-user application-support folder of the client (not created here).
QString appSupportFolder();
// "downloads" inside it: the files the client downloads (the store logo).
QString downloadsFolder();

}  // namespace norvale
