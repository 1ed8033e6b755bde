# The hosted service's four addresses, fixed at build time.
#
# A default build points them at the local dev service. With SORVANE_RELEASE
# they have no default: each must be given on the command line, the web and
# object addresses over https and the realtime socket over wss. Anything else
# stops the configure step, before a client is built that would talk to the
# wrong place or in the clear.

# name, description, local default, scheme a release build requires
set(_sorvane_service_addresses
  "SORVANE_SITE_BASE_URL|Web site base address (the API lives under /api/v1/app)|http://127.0.0.1:8787|https"
  "SORVANE_REALTIME_TICKET_URL|Realtime ticket address|http://127.0.0.1:8787/realtime/ticket|https"
  "SORVANE_REALTIME_SOCKET_URL|Realtime WebSocket address|ws://127.0.0.1:8787/realtime/socket|wss"
  "SORVANE_OBJECTS_BASE_URL|Object store base address|http://127.0.0.1:8787/objects|https")

set(_sorvane_address_problems)
foreach(entry IN LISTS _sorvane_service_addresses)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 description)
  list(GET fields 2 local_default)
  list(GET fields 3 release_scheme)

  if(SORVANE_RELEASE)
    set(${name} "" CACHE STRING "${description}")
  else()
    set(${name} "${local_default}" CACHE STRING "${description}")
  endif()
  set(value "${${name}}")

  if(value STREQUAL "")
    list(APPEND _sorvane_address_problems "${name} is not set: give the hosted service's address, e.g. -D${name}=${release_scheme}://…")
    continue()
  endif()
  # scheme://host[:port][/path], nothing the client would have to guess at.
  if(NOT value MATCHES "^([a-z]+)://[A-Za-z0-9.-]+(:[0-9]+)?(/[^ ?#]*)?$")
    list(APPEND _sorvane_address_problems "${name}=\"${value}\" is not an address of the form scheme://host[:port][/path]")
    continue()
  endif()
  set(scheme "${CMAKE_MATCH_1}")
  if(SORVANE_RELEASE AND NOT scheme STREQUAL release_scheme)
    list(APPEND _sorvane_address_problems "${name}=\"${value}\": a release build talks to the service over ${release_scheme}:// only")
  endif()
  # Paths are appended to the two base addresses.
  if(name MATCHES "_BASE_URL$" AND value MATCHES "/$")
    list(APPEND _sorvane_address_problems "${name}=\"${value}\" must not end with a slash")
  endif()
endforeach()

if(_sorvane_address_problems)
  list(JOIN _sorvane_address_problems "\n  " text)
  message(FATAL_ERROR "Service addresses:\n  ${text}")
endif()
