#pragma once

#include <QString>

namespace vqx {

// The origin of an address as a browser's `location.origin` gives it: "scheme://host" with the
// scheme and host in lower case (an international host in its ASCII form) and ":port" only when
// the port is not the scheme's default (an IPv6 host in brackets). For a local file
// "file://" and its exact path (encoded, no query or fragment): every file is a site of its own,
// as page calls check it. "" for an address that has
// no origin a value may be bound to (no host, or not a web or file address): nothing is ever
// written into such a page.
QString originOf(const QString& url);

} // namespace vqx
