// Boost.URL's own sources, built once here as its header-only form asks.
#include <boost/url/src.hpp>
