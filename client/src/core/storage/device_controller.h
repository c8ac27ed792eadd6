#pragma once

#include <QString>

namespace norvale {

class DeviceController {
 public:
  // The installation's id: "localDeviceId" of the main box, made once as a new ULID when
  // absent and never changed afterwards.
  static QString getLocalDeviceId();
};

}  // namespace norvale
