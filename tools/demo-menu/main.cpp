// norvale-demo-menu: gives the demo store a small menu through the local server's API, so that a
// newcomer can ring up a sale at once. It signs in as the demo owner and creates a few
// categories, products (one with a second variant, a few with add-ons; stock is not tracked, so
// everything sells at once) and a section with tables.
// A store that holds any category already is left as it is.
//
// Run: norvale-demo-menu [--server http://127.0.0.1:3171] [--staff-id ID] [--pin PIN]
//                        [--wait SECONDS]
// Without --server it calls the server where it listens by default: 127.0.0.1 on the port
// in PORT, as the server reads it, else 3171.
// With --wait it waits up to that long for the server's health check first.

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;

// The demo owner of tools/demo-backoffice/demo-account.json.
constexpr const char* kOwnerId = "5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c01";
constexpr const char* kOwnerPin = "1111";

// The server's own default address: loopback, on PORT or 3171.
std::string defaultServer() {
  const char* port = std::getenv("PORT");
  return std::string("http://127.0.0.1:") + (port && *port ? port : "3171");
}

struct Options {
  std::string server = defaultServer();
  std::string staffId = kOwnerId;
  std::string pin = kOwnerPin;
  int waitSeconds = 0;
};

struct Variant {
  std::string name;
  int64_t price;
};
struct Addon {
  std::string name;
  int64_t price;
};
struct Product {
  std::string name;
  int64_t price;  // minor units of the store currency
  std::vector<Variant> moreVariants;
  std::vector<Addon> addons;
};
struct Category {
  std::string name;
  std::vector<Product> products;
};

const std::vector<Category> kMenu{
    {"Hot Drinks",
     {{"Espresso", 1200, {}, {}},
      {"Cappuccino", 1600, {{"Large", 2000}}, {{"Extra shot", 300}, {"Oat milk", 250}}},
      {"Flat White", 1700, {}, {}},
      {"Karak Tea", 800, {}, {}}}},
    {"Cold Drinks",
     {{"Iced Latte", 1800, {}, {{"Vanilla syrup", 200}}},
      {"Fresh Orange Juice", 1500, {}, {}},
      {"Sparkling Water", 600, {}, {}}}},
    {"Bakery",
     {{"Butter Croissant", 900, {}, {}}, {"Blueberry Muffin", 1100, {}, {}}, {"Cinnamon Roll", 1300, {}, {}}}},
    {"Breakfast",
     {{"Avocado Toast", 3200, {}, {{"Poached egg", 500}}},
      {"Granola Bowl", 2800, {}, {}},
      {"Shakshuka", 3400, {}, {}}}},
};

class Api {
 public:
  explicit Api(const std::string& server) : client_(server) {
    client_.set_connection_timeout(5);
    client_.set_read_timeout(30);
  }

  bool healthy() {
    const auto reply = client_.Get("/health");
    return reply && reply->status == 200;
  }

  // The `data` of a successful answer; none (and a message) otherwise.
  std::optional<Json> call(const std::string& method, const std::string& path, const Json& body = nullptr) {
    httplib::Headers headers;
    if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
    httplib::Result reply = method == "GET"   ? client_.Get(path, headers)
                            : method == "PUT" ? client_.Put(path, headers, body.dump(), "application/json")
                                              : client_.Post(path, headers, body.dump(), "application/json");
    if (!reply) {
      std::cerr << method << " " << path << ": the server could not be reached\n";
      return std::nullopt;
    }
    const Json answer = Json::parse(reply->body, nullptr, false);
    if (reply->status >= 300 || !answer.is_object() || !answer.value("success", false)) {
      std::cerr << method << " " << path << ": " << reply->status << " " << reply->body << "\n";
      return std::nullopt;
    }
    return answer.contains("data") ? answer["data"] : Json();
  }

  bool signIn(const std::string& staffId, const std::string& pin) {
    const auto data = call("POST", "/v1/auth/login", {{"staffId", staffId}, {"pin", pin}});
    if (!data || !data->is_object() || !data->contains("accessToken")) return false;
    token_ = (*data)["accessToken"].get<std::string>();
    return true;
  }

 private:
  httplib::Client client_;
  std::string token_;
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--server" && hasValue) {
      options.server = argv[++i];
    } else if (arg == "--staff-id" && hasValue) {
      options.staffId = argv[++i];
    } else if (arg == "--pin" && hasValue) {
      options.pin = argv[++i];
    } else if (arg == "--wait" && hasValue) {
      options.waitSeconds = std::atoi(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: norvale-demo-menu [--server URL] [--staff-id ID] [--pin PIN] [--wait SECONDS]\n";
    return 2;
  }
  Api api(options->server);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options->waitSeconds);
  while (!api.healthy()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::cerr << "The POS server at " << options->server << " does not answer.\n";
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  if (!api.signIn(options->staffId, options->pin)) {
    std::cerr << "Could not sign in as the demo owner.\n";
    return 1;
  }
  const auto existing = api.call("GET", "/v1/categories");
  if (!existing) return 1;
  if (existing->is_array() && !existing->empty()) {
    std::cout << "The store at " << options->server << " has a menu already; nothing added.\n";
    return 0;
  }

  int products = 0;
  int order = 0;
  for (const Category& category : kMenu) {
    const auto created =
        api.call("POST", "/v1/categories", {{"name", category.name}, {"isActive", true}, {"displayOrder", order++}});
    if (!created) return 1;
    const std::string categoryId = (*created)["id"].get<std::string>();
    for (const Product& product : category.products) {
      const auto made = api.call("POST", "/v1/products",
                                 {{"name", product.name},
                                  {"categoryId", categoryId},
                                  {"price", product.price},
                                  {"unit", "unit"},
                                  {"inventoryMode", "ignore"}});
      if (!made) return 1;
      const std::string productId = (*made)["id"].get<std::string>();
      ++products;
      if (!product.moreVariants.empty()) {
        // The first variant becomes "Regular" beside the others.
        const Json variants = made->value("productVariants", Json::array());
        if (!variants.empty() && variants[0].contains("id")) {
          api.call("PUT", "/v1/products/variants/" + variants[0]["id"].get<std::string>(), {{"name", "Regular"}});
        }
        for (const Variant& variant : product.moreVariants) {
          if (!api.call(
                  "POST", "/v1/products/" + productId + "/variants",
                  {{"name", variant.name}, {"sellingPrice", variant.price}, {"isActive", true}, {"unit", "unit"}})) {
            return 1;
          }
        }
      }
      int addonOrder = 0;
      for (const Addon& addon : product.addons) {
        if (!api.call(
                "POST", "/v1/products/" + productId + "/addons",
                {{"name", addon.name}, {"price", addon.price}, {"isActive", true}, {"displayOrder", addonOrder++}})) {
          return 1;
        }
      }
    }
  }

  const auto section = api.call("POST", "/v1/tables/sections", {{"name", "Main Hall"}, {"isActive", true}});
  if (!section) return 1;
  const std::string sectionId = (*section)["id"].get<std::string>();
  for (int table = 1; table <= 6; ++table) {
    if (!api.call("POST", "/v1/tables",
                  {{"tableNumber", std::to_string(table)},
                   {"name", "Table " + std::to_string(table)},
                   {"sectionId", sectionId},
                   {"capacity", table <= 4 ? 4 : 6},
                   {"isActive", true}})) {
      return 1;
    }
  }
  std::cout << "Demo menu added to the store at " << options->server << ": " << kMenu.size() << " categories, "
            << products << " products, 6 tables.\n";
  return 0;
}
