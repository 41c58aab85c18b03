// Owning holders for GLib and GObject values: each frees its value once, with its own function.
#pragma once

#include <memory>

#include <glib-object.h>

namespace glib_raii {

template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* value) const noexcept {
    Free(value);
  }
};

// A value of type T freed with Free: Owned<GBytes, g_bytes_unref>.
template <class T, auto Free>
using Owned = std::unique_ptr<T, Freer<Free>>;

// A reference to a GObject, dropped with g_object_unref.
template <class T>
using Object = Owned<T, g_object_unref>;
using Error = Owned<GError, g_error_free>;
using Text = Owned<char, g_free>;
using Strings = Owned<char*, g_strfreev>;

// Takes a new reference to an object: a held copy of a borrowed pointer.
template <class T>
Object<T> ref(T* object) {
  return Object<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Sinks a floating reference (or takes a new one), so the holder owns the object either way.
template <class T>
Object<T> sink(T* object) {
  return Object<T>(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
}

// The out-parameter of a call that fills a pointer: call(..., out(holder)) leaves the value in
// the holder once the call's statement ends.
template <class Holder>
class Out {
 public:
  explicit Out(Holder& holder) : holder_(holder) {}
  ~Out() { holder_.reset(raw_); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;
  operator typename Holder::pointer *() && { return &raw_; }

 private:
  Holder& holder_;
  typename Holder::pointer raw_ = nullptr;
};

template <class Holder>
Out<Holder> out(Holder& holder) {
  return Out<Holder>(holder);
}

}  // namespace glib_raii
