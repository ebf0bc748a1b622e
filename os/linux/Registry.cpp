#include "os/Registry.h"

#include "RegistryModel.h"
#include "SecurityModel.h"
#include "os/Error.h"

#include <algorithm>
#include <cstring>

namespace vx::os::registry {

using namespace linux_backend::registry;
using linux_backend::registry::RegNode;

namespace {

constexpr std::uint32_t ErrorChildMustBeVolatile = 1021;
constexpr std::size_t MaxKeyNameLength = 255;
constexpr std::size_t MaxValueNameLength = 16383;

struct ModelKey {
    static constexpr std::uint32_t Tag = 0x5945474B;
    std::uint32_t tag = Tag;
    HiveId hive = MachineHive;
    std::vector<std::u16string> path;
    std::uint32_t access = 0;
    bool predefined = false;
};

ModelKey predefinedKey(HiveId hive, std::vector<std::u16string> path) {
    ModelKey key;
    key.hive = hive;
    key.path = std::move(path);
    key.access = 0x02000000 | KeyAllAccess;
    key.predefined = true;
    return key;
}

ModelKey* asKey(Key key) {
    auto* model = static_cast<ModelKey*>(key);
    return model != nullptr && model->tag == ModelKey::Tag ? model : nullptr;
}

std::u16string fullPath(HiveId hive, const std::vector<std::u16string>& path) {
    std::u16string text = hiveName(hive);
    for (const std::u16string& part : path)
        text += u"\\" + part;
    return text;
}

// The key a handle names. The keys of predefined handles always exist; any other key may have
// been deleted since the handle was opened.
RegNode* resolve(Store::Session& session, const ModelKey& key) {
    RegNode* node = &session.hive(key.hive);
    for (const std::u16string& part : key.path) {
        RegNode* child = node->findChild(part);
        if (child == nullptr && key.predefined) {
            child = &node->addChild(part, false);
            session.changed(key.hive);
        }
        if (child == nullptr)
            return nullptr;
        node = child;
    }
    return node;
}

bool hasAccess(const ModelKey& key, std::uint32_t wanted) {
    return (key.access & wanted) == wanted;
}

bool isStringType(std::uint32_t type) {
    return type == RegSz || type == RegExpandSz || type == RegMultiSz;
}

std::vector<std::uint8_t> unitsToBytes(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

std::u16string bytesToUnits(const std::vector<std::uint8_t>& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return units;
}

// The data as a caller of the narrow or the wide family sees it.
std::vector<std::uint8_t> visibleData(const RegValue& value, bool ansi) {
    if (!ansi || !isStringType(value.type))
        return value.data;
    const std::string text = toAnsi(bytesToUnits(value.data));
    return {text.begin(), text.end()};
}

std::uint32_t copyData(const std::vector<std::uint8_t>& bytes, void* data, std::uint32_t* size) {
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    if (data == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ErrorSuccess;
    }
    if (size == nullptr)
        return ErrorInvalidParameter;
    if (*size < needed) {
        *size = needed;
        return ErrorMoreData;
    }
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    *size = needed;
    return ErrorSuccess;
}

template <typename Char>
std::uint32_t copyName(const std::basic_string<Char>& text, Char* name, std::uint32_t* length) {
    if (name == nullptr || length == nullptr)
        return ErrorInvalidParameter;
    if (text.size() + 1 > *length)
        return ErrorMoreData;
    std::copy(text.begin(), text.end(), name);
    name[text.size()] = 0;
    *length = static_cast<std::uint32_t>(text.size());
    return ErrorSuccess;
}

std::uint32_t openPath(Key parent, const std::u16string& subKey, std::uint32_t access,
                       Key& result) {
    ModelKey* base = asKey(parent);
    if (base == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    RegNode* node = resolve(session, *base);
    if (node == nullptr)
        return ErrorKeyDeleted;
    std::vector<std::u16string> path = base->path;
    for (const std::u16string& part : splitKeyPath(subKey)) {
        node = node->findChild(part);
        if (node == nullptr || store.isHidden(fullPath(base->hive, path) + u"\\" + part))
            return ErrorFileNotFound;
        path.push_back(node->name);
    }
    if (store.isDenied(fullPath(base->hive, path)))
        return ErrorAccessDenied;
    auto* key = new ModelKey;
    key->hive = base->hive;
    key->path = std::move(path);
    key->access = access;
    result = key;
    return ErrorSuccess;
}

std::uint32_t queryData(Key key, const std::u16string& name, std::uint32_t* type, void* data,
                        std::uint32_t* size, bool ansi) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeyQueryValue))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* node = resolve(session, *model);
    if (node == nullptr)
        return ErrorKeyDeleted;
    const RegValue* value = node->findValue(name);
    if (value == nullptr)
        return ErrorFileNotFound;
    if (type != nullptr)
        *type = value->type;
    return copyData(visibleData(*value, ansi), data, size);
}

std::uint32_t storeData(Key key, const std::u16string& name, std::uint32_t type, const void* data,
                        std::uint32_t size, bool ansi) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeySetValue))
        return ErrorAccessDenied;
    if (name.size() > MaxValueNameLength || (data == nullptr && size != 0))
        return ErrorInvalidParameter;
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                    static_cast<const std::uint8_t*>(data) + size);
    if (ansi && isStringType(type))
        bytes = unitsToBytes(fromAnsi(std::string(bytes.begin(), bytes.end())));
    Store::Session session(Store::instance());
    RegNode* node = resolve(session, *model);
    if (node == nullptr)
        return ErrorKeyDeleted;
    if (RegValue* existing = node->findValue(name)) {
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        node->values.push_back({name, type, std::move(bytes)});
    }
    session.changed(model->hive);
    return ErrorSuccess;
}

// Finds the parent node and the name of the key a subKey path names.
RegNode* parentOf(Store::Session& session, const ModelKey& base, const std::u16string& subKey,
                  std::vector<std::u16string>& path, std::u16string& last, std::uint32_t& error) {
    RegNode* node = resolve(session, base);
    if (node == nullptr) {
        error = ErrorKeyDeleted;
        return nullptr;
    }
    std::vector<std::u16string> parts = splitKeyPath(subKey);
    path = base.path;
    if (parts.empty()) {
        error = ErrorInvalidParameter;
        return nullptr;
    }
    last = parts.back();
    parts.pop_back();
    for (const std::u16string& part : parts) {
        node = node->findChild(part);
        if (node == nullptr) {
            error = ErrorFileNotFound;
            return nullptr;
        }
        path.push_back(node->name);
    }
    return node;
}

void appendState(const RegNode& node, const std::u16string& prefix, bool subtree,
                 std::uint32_t filter, std::string& state) {
    if ((filter & NotifyName) != 0) {
        for (const auto& child : node.children)
            state += "K" + toUtf8(prefix + foldCase(child->name)) + "\n";
    }
    if ((filter & NotifyLastSet) != 0) {
        for (const RegValue& value : node.values) {
            state += "V" + toUtf8(prefix) + "|" + toUtf8(foldCase(value.name)) + "|" +
                     std::to_string(value.type) + "|";
            state.append(value.data.begin(), value.data.end());
            state += "\n";
        }
    }
    if (subtree) {
        for (const auto& child : node.children)
            appendState(*child, prefix + foldCase(child->name) + u"\\", subtree, filter, state);
    }
}

} // namespace

Key hiveKey(Hive hive) {
    static ModelKey machine = predefinedKey(MachineHive, {});
    static ModelKey users = predefinedKey(UsersHive, {});
    static ModelKey classes = predefinedKey(MachineHive, {u"Software", u"Classes"});
    static ModelKey currentUser = [] {
        security::Token process = nullptr;
        std::string sid;
        security::openProcessToken(process);
        if (security::Sid user = security::tokenUserSid(process); user != nullptr) {
            security::sidToString(user, sid);
            security::localFree(user);
        }
        closeHandle(process);
        return predefinedKey(UsersHive, {fromAnsi(sid)});
    }();
    switch (hive) {
    case Hive::ClassesRoot:
        return &classes;
    case Hive::CurrentUser:
        return &currentUser;
    case Hive::LocalMachine:
        return &machine;
    case Hive::Users:
        return &users;
    }
    return nullptr;
}

std::uint32_t openKey(Key parent, const std::string& subKey, std::uint32_t access, Key& result) {
    return openPath(parent, fromAnsi(subKey), access, result);
}

std::uint32_t openKeyWide(Key parent, const std::wstring& subKey, std::uint32_t access,
                          Key& result) {
    return openPath(parent, fromWide(subKey), access, result);
}

std::uint32_t createKey(Key parent, const std::string& subKey, std::uint32_t access,
                        bool isVolatile, Key& result, bool* created) {
    ModelKey* base = asKey(parent);
    if (base == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    RegNode* node = resolve(session, *base);
    if (node == nullptr)
        return ErrorKeyDeleted;
    const std::vector<std::u16string> parts = splitKeyPath(fromAnsi(subKey));
    for (const std::u16string& part : parts) {
        if (part.size() > MaxKeyNameLength)
            return ErrorInvalidParameter;
    }
    std::vector<std::u16string> path = base->path;
    bool madeLast = false;
    for (const std::u16string& part : parts) {
        const std::u16string parentPath = fullPath(base->hive, path);
        RegNode* child = node->findChild(part);
        if (store.isHidden(parentPath + u"\\" + part))
            return ErrorAccessDenied;
        madeLast = child == nullptr;
        if (child == nullptr) {
            if (store.isDenied(parentPath) ||
                (path == base->path && !hasAccess(*base, KeyCreateSubKey)))
                return ErrorAccessDenied;
            if (node->isVolatile && !isVolatile)
                return ErrorChildMustBeVolatile;
            child = &node->addChild(part, isVolatile);
            session.changed(base->hive);
        }
        node = child;
        path.push_back(node->name);
    }
    if (store.isDenied(fullPath(base->hive, path)))
        return ErrorAccessDenied;
    auto* key = new ModelKey;
    key->hive = base->hive;
    key->path = std::move(path);
    key->access = access;
    result = key;
    if (created != nullptr)
        *created = madeLast;
    return ErrorSuccess;
}

std::uint32_t openCurrentUser(std::uint32_t access, Key& result) {
    const std::string sid = linux_backend::threadUserSidText();
    ModelKey root = predefinedKey(UsersHive, {fromAnsi(sid)});
    {
        Store::Session session(Store::instance());
        resolve(session, root);
    }
    return openPath(&root, u"", access, result);
}

std::uint32_t openUserClassesRoot(security::Token token, std::uint32_t access, Key& result) {
    security::Sid user = security::tokenUserSid(token);
    if (user == nullptr)
        return lastError();
    std::string sid;
    security::sidToString(user, sid);
    security::localFree(user);
    ModelKey root = predefinedKey(UsersHive, {fromAnsi(sid + "_Classes")});
    {
        Store::Session session(Store::instance());
        resolve(session, root);
    }
    return openPath(&root, u"", access, result);
}

std::uint32_t closeKey(Key key) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (model->predefined)
        return ErrorSuccess;
    Notifier::instance().cancel(model);
    linux_backend::forgetObjectSecurity(model);
    model->tag = 0;
    delete model;
    return ErrorSuccess;
}

std::uint32_t queryValue(Key key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) {
    return queryData(key, fromAnsi(name), type, data, size, true);
}

std::uint32_t queryValueWide(Key key, const std::wstring& name, std::uint32_t* type, void* data,
                             std::uint32_t* size) {
    return queryData(key, fromWide(name), type, data, size, false);
}

std::uint32_t setValue(Key key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) {
    return storeData(key, fromAnsi(name), type, data, size, true);
}

std::uint32_t setValueWide(Key key, const std::wstring& name, std::uint32_t type, const void* data,
                           std::uint32_t size) {
    return storeData(key, fromWide(name), type, data, size, false);
}

std::uint32_t enumValue(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                        std::uint32_t* type, void* data, std::uint32_t* size) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeyQueryValue))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* node = resolve(session, *model);
    if (node == nullptr)
        return ErrorKeyDeleted;
    if (index >= node->values.size())
        return ErrorNoMoreItems;
    const RegValue& value = node->values[index];
    if (const std::uint32_t error = copyName(toAnsi(value.name), name, nameLength))
        return error;
    if (type != nullptr)
        *type = value.type;
    return copyData(visibleData(value, true), data, size);
}

std::uint32_t enumKey(Key key, std::uint32_t index, char* name, std::uint32_t* nameLength) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeyEnumerateSubKeys))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* node = resolve(session, *model);
    if (node == nullptr)
        return ErrorKeyDeleted;
    if (index >= node->children.size())
        return ErrorNoMoreItems;
    return copyName(toAnsi(node->children[index]->name), name, nameLength);
}

std::uint32_t deleteValue(Key key, const std::string& name) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeySetValue))
        return ErrorAccessDenied;
    Store::Session session(Store::instance());
    RegNode* node = resolve(session, *model);
    if (node == nullptr)
        return ErrorKeyDeleted;
    const std::u16string wanted = fromAnsi(name);
    const auto found =
        std::find_if(node->values.begin(), node->values.end(),
                     [&](const RegValue& value) { return sameName(value.name, wanted); });
    if (found == node->values.end())
        return ErrorFileNotFound;
    node->values.erase(found);
    session.changed(model->hive);
    return ErrorSuccess;
}

std::uint32_t deleteKey(Key key, const std::string& subKey) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    std::vector<std::u16string> path;
    std::u16string last;
    std::uint32_t error = ErrorSuccess;
    RegNode* parent = parentOf(session, *model, fromAnsi(subKey), path, last, error);
    if (parent == nullptr)
        return error;
    const RegNode* target = parent->findChild(last);
    if (target == nullptr)
        return ErrorFileNotFound;
    path.push_back(target->name);
    if (store.isDenied(fullPath(model->hive, path)) || !target->children.empty())
        return ErrorAccessDenied;
    parent->removeChild(last);
    session.changed(model->hive);
    return ErrorSuccess;
}

std::uint32_t deleteTree(Key key, const std::string& subKey) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    Store& store = Store::instance();
    Store::Session session(store);
    if (splitKeyPath(fromAnsi(subKey)).empty()) {
        RegNode* node = resolve(session, *model);
        if (node == nullptr)
            return ErrorKeyDeleted;
        node->values.clear();
        node->children.clear();
        session.changed(model->hive);
        return ErrorSuccess;
    }
    std::vector<std::u16string> path;
    std::u16string last;
    std::uint32_t error = ErrorSuccess;
    RegNode* parent = parentOf(session, *model, fromAnsi(subKey), path, last, error);
    if (parent == nullptr)
        return error;
    const RegNode* target = parent->findChild(last);
    if (target == nullptr)
        return ErrorFileNotFound;
    path.push_back(target->name);
    if (store.isDenied(fullPath(model->hive, path)))
        return ErrorAccessDenied;
    parent->removeChild(last);
    session.changed(model->hive);
    return ErrorSuccess;
}

std::uint32_t notifyChange(Key key, bool watchSubtree, std::uint32_t filter,
                           std::function<void()> onChange) {
    ModelKey* model = asKey(key);
    if (model == nullptr)
        return ErrorInvalidHandle;
    if (!hasAccess(*model, KeyNotify))
        return ErrorAccessDenied;
    if (Store::instance().notificationsFail())
        return ErrorInvalidFunction;
    if ((filter & (NotifyName | NotifyAttributes | NotifyLastSet | NotifySecurity)) == 0 ||
        !onChange)
        return ErrorInvalidParameter;
    std::string state = watchedState(model->hive, model->path, watchSubtree, filter);
    if (state.empty())
        return ErrorKeyDeleted;
    Notifier::instance().add(model, model->hive, model->path, watchSubtree, filter,
                             std::move(state), std::move(onChange));
    return ErrorSuccess;
}

} // namespace vx::os::registry

namespace vx::os::linux_backend::registry {

std::string watchedState(HiveId hive, const std::vector<std::u16string>& path, bool subtree,
                         std::uint32_t filter) {
    Store::Session session(Store::instance());
    const RegNode* node = &session.hive(hive);
    for (const std::u16string& part : path) {
        node = node->findChild(part);
        if (node == nullptr)
            return {};
    }
    std::string state = "present\n";
    os::registry::appendState(*node, u"", subtree, filter, state);
    return state;
}

} // namespace vx::os::linux_backend::registry
