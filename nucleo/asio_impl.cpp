// The one translation unit that compiles Asio, Asio's TLS layer and Beast
// (the build defines the separate-compilation switches for every other file).
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
