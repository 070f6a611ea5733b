/*
 * Holds the script run before the bundle as one raw string. The script takes the native call, UI,
 * log and report functions and the config off the global object and deletes them, so the bundle
 * sees only the names assigned to global at the end. NativeModules checks method names and
 * argument counts in script before any native call. NativeEventEmitter keeps listener lists per
 * module and event in one shared table. UIManager keeps a tag map of children, parent and
 * function-valued props. The returned hooks need order per root: run records the root tag before
 * runApplication, so setChildren on that tag finds a record, and unmount forgets it with its
 * descendants.
 */
#include "Platform/Host/Prelude.h"

namespace host {

// Tags run 2 to 10, then 12 to 20: after 10 nextTag is 11, 11 % 10 is 1, so it moves on to 12. A
// function prop stays in the view's handlers and crosses to native as true, while null or
// undefined drops the handler and crosses as null. setChildren checks every tag before changing
// anything, then detaches the old children and takes moved ones out of their old parent. emit
// iterates a copy and skips removed subscriptions, so listeners may unsubscribe during dispatch,
// and a throwing listener is reported while the rest still run. The fallback proxy passes symbols,
// inherited keys, then and toJSON through, so awaiting or stringifying a module does not throw.
const char* const preludeSource = R"JS((function (global) {
'use strict';
const nativeCall = global.__velmoraCall;
const nativeUI = global.__velmoraUI;
const nativeLog = global.__velmoraLog;
const nativeReport = global.__velmoraReport;
const config = global.__velmoraConfig;
delete global.__velmoraCall;
delete global.__velmoraUI;
delete global.__velmoraLog;
delete global.__velmoraReport;
delete global.__velmoraConfig;

const MODULE_NAME = Symbol('moduleName');

function text(args) {
  return args.map(a => {
    if (typeof a === 'string') return a;
    try { const s = JSON.stringify(a); return s === undefined ? String(a) : s; } catch (e) { return String(a); }
  }).join(' ');
}
const console = {
  log: (...a) => nativeLog(0, text(a)),
  info: (...a) => nativeLog(0, text(a)),
  warn: (...a) => nativeLog(1, text(a)),
  error: (...a) => nativeLog(2, text(a)),
};

// Native modules: a table of methods per module. Calling a name that is not in the table, or
// with another number of arguments, throws here and never reaches native code.
function makeModule(description, moduleId) {
  // Known methods are own properties; other names fall through to a prototype that throws.
  const fallback = new Proxy(Object.prototype, {
    get(target, key, receiver) {
      if (typeof key !== 'string' || key in target || key === 'then' || key === 'toJSON')
        return Reflect.get(target, key, receiver);
      return function () {
        throw new TypeError(`${description.name}.${key} is not a method of the native module ${description.name}`);
      };
    },
  });
  const table = Object.create(fallback);
  description.methods.forEach((method, methodId) => {
    table[method.name] = function (...args) {
      if (args.length !== method.argc)
        throw new TypeError(`${description.name}.${method.name}() takes ${method.argc} argument(s), got ${args.length}`);
      return nativeCall(moduleId, methodId, ...args);
    };
  });
  Object.defineProperty(table, MODULE_NAME, { value: description.name });
  return table;
}
const NativeModules = {};
const moduleEvents = {};
config.modules.forEach((description, id) => {
  NativeModules[description.name] = makeModule(description, id);
  if (description.events) moduleEvents[description.name] = description.events;
});

// Event listeners, per module and event, shared by every emitter of a module.
const listeners = {};
class NativeEventEmitter {
  constructor(nativeModule) {
    const name = nativeModule && nativeModule[MODULE_NAME];
    if (!name || !moduleEvents[name])
      throw new TypeError('NativeEventEmitter needs a native module that sends events');
    this._module = nativeModule;
    this._name = name;
  }
  addListener(eventName, listener, context) {
    if (typeof listener !== 'function')
      throw new TypeError('addListener needs a function');
    if (!moduleEvents[this._name].includes(eventName))
      throw new TypeError(`${eventName} is not a supported event of ${this._name}; supported: ${moduleEvents[this._name].join(', ')}`);
    const byEvent = listeners[this._name] || (listeners[this._name] = {});
    const list = byEvent[eventName] || (byEvent[eventName] = []);
    const subscription = { eventName, listener, context, removed: false };
    subscription.remove = () => this._remove(subscription);
    list.push(subscription);
    this._module.addListener(eventName);
    return subscription;
  }
  _remove(subscription) {
    if (subscription.removed) return;
    subscription.removed = true;
    const list = listeners[this._name][subscription.eventName];
    list.splice(list.indexOf(subscription), 1);
    this._module.removeListeners(1);
  }
  removeAllListeners(eventName) {
    const list = ((listeners[this._name] || {})[eventName] || []).slice();
    list.forEach(s => this._remove(s));
  }
  listenerCount(eventName) {
    return ((listeners[this._name] || {})[eventName] || []).length;
  }
}

// Views: the script makes them by component name and places them by frames, or they fill
// their parent. Tags of the script's views skip those of root views (1, 11, 21, ...).
const components = new Set(config.components);
const views = new Map(); // tag -> { children: [], handlers: {} }
let nextTag = 2;
function allocateTag() {
  const tag = nextTag++;
  if (nextTag % 10 === 1) nextTag++;
  return tag;
}
function record(tag) {
  const r = views.get(tag);
  if (!r) throw new Error(`No view with tag #${tag}`);
  return r;
}
function nativeProps(r, props) {
  if (props === undefined || props === null) return {};
  if (typeof props !== 'object' || Array.isArray(props)) throw new TypeError('props must be an object');
  const out = {};
  for (const key of Object.keys(props)) {
    const value = props[key];
    if (typeof value === 'function') {
      r.handlers[key] = value;
      out[key] = true;
    } else {
      if (value === null || value === undefined) delete r.handlers[key];
      out[key] = value === undefined ? null : value;
    }
  }
  return out;
}
function forget(tag) {
  const r = views.get(tag);
  if (!r) return;
  views.delete(tag);
  r.children.forEach(forget);
}
const UIManager = {
  createView(component, props) {
    if (!components.has(component)) throw new TypeError(`No native component named ${component}`);
    const tag = allocateTag();
    const r = { component, children: [], handlers: {}, parent: 0 };
    views.set(tag, r);
    nativeUI('create', tag, component, nativeProps(r, props));
    return tag;
  },
  updateView(tag, props) {
    nativeUI('update', tag, null, nativeProps(record(tag), props));
  },
  setChildren(parentTag, childTags) {
    const parent = record(parentTag);
    if (!Array.isArray(childTags)) throw new TypeError('setChildren needs a list of tags');
    childTags.forEach(tag => record(tag));
    parent.children.forEach(tag => { const c = views.get(tag); if (c && c.parent === parentTag) c.parent = 0; });
    childTags.forEach(tag => {
      const c = views.get(tag);
      if (c.parent && c.parent !== parentTag) {
        const old = views.get(c.parent);
        if (old) old.children = old.children.filter(t => t !== tag);
      }
      c.parent = parentTag;
    });
    parent.children = childTags.slice();
    nativeUI('children', parentTag, null, parent.children);
  },
  removeView(tag) {
    const r = record(tag);
    if (r.component === null) throw new TypeError(`#${tag} is a root view; it goes with its native owner`);
    const parent = views.get(r.parent);
    if (parent) parent.children = parent.children.filter(t => t !== tag);
    forget(tag);
    nativeUI('remove', tag, null, null);
  },
};
function requireNativeComponent(name) {
  if (!components.has(name)) throw new TypeError(`No native component named ${name}`);
  return name;
}

const applications = {};
const AppRegistry = {
  registerComponent(appKey, componentProvider) {
    if (typeof componentProvider !== 'function') throw new TypeError('registerComponent needs a component provider');
    applications[appKey] = componentProvider;
    return appKey;
  },
  getAppKeys() { return Object.keys(applications); },
  runApplication(appKey, parameters) {
    const provider = applications[appKey];
    if (!provider) throw new Error(`Application ${appKey} has not been registered`);
    const component = provider();
    if (typeof component !== 'function') throw new TypeError(`Application ${appKey} has no component function`);
    component(parameters.initialProps, parameters.rootTag);
  },
};

Object.assign(global, { console, NativeModules, NativeEventEmitter, UIManager, AppRegistry, requireNativeComponent });

function report(error) {
  try { nativeReport(error); } catch (e) {}
}
return {
  run(appKey, rootTag, initialProps) {
    views.set(rootTag, { component: null, children: [], handlers: {}, parent: 0 });
    AppRegistry.runApplication(appKey, { rootTag, initialProps });
  },
  unmount(rootTag) { forget(rootTag); },
  viewEvent(tag, name, body) {
    const r = views.get(tag);
    const handler = r && r.handlers[name];
    if (handler) handler({ nativeEvent: body, target: tag });
  },
  emit(moduleName, eventName, body) {
    const list = ((listeners[moduleName] || {})[eventName] || []).slice();
    for (const s of list) {
      if (s.removed) continue;
      try { s.listener.call(s.context, body); } catch (e) { report(e); }
    }
  },
};
})(this)
)JS";

} // namespace host
