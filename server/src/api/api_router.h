/*
 * Declares the factory that builds the router and the struct that carries its handlers and
 * services into it. The classes are only forward declared, so including this header does not pull
 * in their definitions; code that creates or calls one of them needs that class's own header.
 */
#pragma once
// The server's one HTTP application: every route in its fixed order.

#include <memory>
#include <string>

#include "api/http/router.h"
#include "db/store.h"

namespace norvale::service {
class AuthService;
class PermissionService;
}  // namespace norvale::service

namespace norvale::api {

namespace handlers {
class AuthHandler;
class BackupHandler;
class CategoryHandler;
class ConfigHandler;
class CustomerHandler;
class ExpenseHandler;
class KDSHandler;
class OrderHandler;
class PermissionHandler;
class ProductHandler;
class PurchaseHandler;
class ReportHandler;
class RestaurantHandler;
class ShiftHandler;
class VendorHandler;
}  // namespace handlers

// The handlers and services the routes need (all required); later resources add theirs here.
struct RouterDeps {
  // The struct holds plain pointers and deletes nothing, so whoever fills it keeps ownership. As
  // each pointer starts as null, a handler left out still compiles and shows only as a null
  // pointer at run time.
  handlers::AuthHandler* authHandler = nullptr;
  service::AuthService* authService = nullptr;
  handlers::BackupHandler* backupHandler = nullptr;
  handlers::CategoryHandler* categoryHandler = nullptr;
  handlers::ConfigHandler* configHandler = nullptr;
  handlers::CustomerHandler* customerHandler = nullptr;
  handlers::ExpenseHandler* expenseHandler = nullptr;
  handlers::KDSHandler* kdsHandler = nullptr;
  handlers::OrderHandler* orderHandler = nullptr;
  handlers::PermissionHandler* permissionHandler = nullptr;
  service::PermissionService* permissionService = nullptr;
  handlers::ProductHandler* productHandler = nullptr;
  handlers::PurchaseHandler* purchaseHandler = nullptr;
  handlers::ReportHandler* reportHandler = nullptr;
  handlers::RestaurantHandler* restaurantHandler = nullptr;
  handlers::ShiftHandler* shiftHandler = nullptr;
  handlers::VendorHandler* vendorHandler = nullptr;
};

// The returned router belongs to the caller.
std::unique_ptr<Router> NewRouter(db::Store* store, const std::string& serverVersion, const RouterDeps& deps);

}  // namespace norvale::api
