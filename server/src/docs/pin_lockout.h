#pragma once
// How the routes that check a PIN limit wrong PINs, as the API document tells it (sign-in
// and the public PIN check share one set of lockouts).

#include <string_view>

#include "docs/openapi.h"

namespace norvale::docs {

inline constexpr std::string_view kPinLockoutText =
    "Wrong PINs are limited per staff member: after 5 in a row the member is locked out for 30 seconds, and every "
    "further wrong PIN before a correct one locks the member again for twice as long, up to 15 minutes. They are also "
    "limited per client address, across all members: 10 wrong PINs arriving faster than one every 2 minutes lock the "
    "address out for every member, until the count is below 10 again; the count forgets one wrong PIN every 2 "
    "minutes, and a correct PIN lowers it not at all. So a till (which reaches the server from 127.0.0.1) waits at "
    "most 2 minutes after a run of wrong PINs, and a program guessing from one address gets one guess every 2 "
    "minutes. An IPv6 address counts by its /64 network, an IPv4 address carried in IPv6 as the IPv4 address. "
    "Lockouts are kept in the store: a restart keeps them. While locked, every attempt, the correct PIN included, is "
    "answered 429 with the header Retry-After (the seconds to wait) and the message \"too many failed PIN attempts; "
    "try again in N seconds\" (the member is locked) or \"too many failed PIN attempts from this address; try again in "
    "N seconds\" (the address is locked; when both are, the longer wait is given). A refused attempt counts as no "
    "guess.";

// The 429 answer of a route that checks a PIN.
inline Response pinLockedResponse() {
  return Response{
      .status = 429,
      .description = "Locked out after too many wrong PINs, of the member or from this address",
      .headers = {Header{
          .name = "Retry-After", .type = "integer", .description = "Whole seconds until a PIN may be tried again"}}};
}

}  // namespace norvale::docs
