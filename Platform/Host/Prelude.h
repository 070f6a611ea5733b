#pragma once

namespace host {

// The script-side API (AppRegistry, NativeModules, NativeEventEmitter, UIManager,
// requireNativeComponent, console), run before the bundle. It takes the native functions the
// host puts on the global object and evaluates to the object of hooks the host calls.
extern const char* const preludeSource;
inline constexpr const char* preludeURL = "velmora:prelude";

} // namespace host
