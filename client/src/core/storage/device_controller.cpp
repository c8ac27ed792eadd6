/*
 * Returns the id stored in the main box, or makes one and stores it. DB::open must have run, or
 * the new id would not reach the disk.
 */
#include "core/storage/device_controller.h"

#include "core/storage/box.h"
#include "core/util/helpers.h"

namespace norvale {

QString DeviceController::getLocalDeviceId() {
  const QJsonValue stored = DB::main().get(QStringLiteral("localDeviceId"));
  // A value of another type or an empty text counts as absent and is replaced.
  if (stored.isString() && !stored.toString().isEmpty()) return stored.toString();
  const QString id = uuid();
  DB::main().put(QStringLiteral("localDeviceId"), id);
  return id;
}

}  // namespace norvale
