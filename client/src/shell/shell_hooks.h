#pragma once
// What the shell needs of features built beside it (the current cash shift, receipt printing),
// set once at start-up by those features. An unset hook does nothing, so the shell runs without
// them.

#include <QCoroTask>
#include <functional>

class QWidget;

namespace norvale {

struct AppUser;

struct ShellHooks {
  // --- the current cash shift ---
  // Empties the current-shift holder (at start-up).
  std::function<void()> bootstrapFromStorage;
  // Checks the held shift against the server after a sign-in.
  std::function<QCoro::Task<void>()> validateCurrentShift;
  // Forgets the current shift locally (on sign-out); the server's shift stays open.
  std::function<void()> clearLocalShift;
  // The banner in the main shell's header (a new one per shell).
  std::function<QWidget*()> makeShiftBanner;
  // The shift gate, started without waiting when the main shell first appears: offers to
  // resume the staff member's open shift or to open one. `shell` is the main shell's page.
  std::function<void(QWidget* shell, const AppUser& staff)> ensureShiftStartedForUser;

  // --- the sale screen ---
  // Forgets, on sign-out, what the member signing out chose for a sale not yet begun (the order
  // type of an empty cart): the next member starts from the shop's default.
  std::function<void()> resetSaleChoices;

  // --- receipts ---
  // Draws and keeps the receipt pictures that do not depend on an order, after a sign-in.
  std::function<QCoro::Task<void>()> cachePrintItems;
};

ShellHooks& shellHooks();

}  // namespace norvale
