#include "engine/SceneObject.h"

#include <algorithm>
#include <cassert>

#include "engine/Component.h"
#include "engine/Console.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/Scene.h"
#include "engine/Transform.h"

namespace moon {

namespace {

// Depth-first search of active objects by name.
SceneObject* FindActiveByName(SceneObject& root, std::string_view name) {
    SceneObject* found = nullptr;
    root.VisitSubtree(SceneObject::Reach::Active, [&](SceneObject& object) {
        if (!found && object.name() == name) found = &object;
        return !found;
    });
    return found;
}

// Loops that run component callbacks go over this snapshot instead of the list, so a callback that
// adds or removes components cannot invalidate the iteration; each handle is checked for null
// before use.
std::vector<Handle<Component>> HandlesOf(const std::vector<std::unique_ptr<Component>>& components) {
    std::vector<Handle<Component>> handles;
    handles.reserve(components.size());
    for (auto& c : components) handles.emplace_back(c.get());
    return handles;
}

}  // namespace

// The transform is always the first component; transform() casts the front of the list without a
// check, and DestroyComponent refuses to remove it.
SceneObject::SceneObject(std::string name, TransformKind kind) : m_name(std::move(name)) {
    std::unique_ptr<Transform> transform(kind == TransformKind::Rect ? new RectTransform : new Transform);
    transform->m_owner = this;
    m_components.push_back(std::move(transform));
}

SceneObject::~SceneObject() {
    // Children and components go first, while this object is still whole. Descendants
    // go from the bottom up without recursing: each is freed once its own children are.
    std::vector<std::unique_ptr<SceneObject>> pending = std::move(m_children);
    while (!pending.empty()) {
        SceneObject& last = *pending.back();
        if (last.m_children.empty()) {
            pending.pop_back();
            continue;
        }
        for (auto& child : last.m_children) pending.push_back(std::move(child));
        last.m_children.clear();
    }
    m_components.clear();
}

SceneObject& SceneObject::Create(std::string name, Transform* parent, TransformKind kind) {
    auto& engine = Engine::Current();
    std::unique_ptr<SceneObject> object(new SceneObject(std::move(name), kind));
    // The reference is taken before ownership moves into the parent's or scene's list, as `object`
    // is empty afterwards.
    SceneObject& created = *object;
    SceneObject* parentObject = parent ? &parent->sceneObject() : nullptr;
    created.AttachTo(parentObject, parentObject ? parentObject->scene() : engine.activeScene(), std::move(object));
    return created;
}

// A bare "lamp" matches an active object at any depth, "/lamp" only a root, and "town/lamp" a root
// named "town" whose transform then resolves "lamp". The active scene is searched before the kept
// one.
SceneObject* SceneObject::Find(std::string_view path) {
    if (!Engine::Exists() || path.empty()) return nullptr;
    auto& engine = Engine::Current();
    bool fromRoot = path.front() == '/';
    if (fromRoot) path.remove_prefix(1);
    auto slash = path.find('/');
    for (Scene* scene : {&engine.activeScene(), &engine.keptScene()}) {
        for (SceneObject* root : scene->roots()) {
            if (!fromRoot && slash == std::string_view::npos) {
                if (auto* found = FindActiveByName(*root, path)) return found;
                continue;
            }
            // Without a slash, substr(0, npos) is the whole path, so the same comparison serves
            // "/lamp".
            if (!root->activeInHierarchy() || root->name() != path.substr(0, slash)) continue;
            if (slash == std::string_view::npos) return root;
            auto* t = root->transform().Find(path.substr(slash + 1));
            if (t && t->sceneObject().activeInHierarchy()) return &t->sceneObject();
        }
    }
    return nullptr;
}

void SceneObject::DontDestroyOnLoad(SceneObject& object) {
    if (object.m_parent) {
        Console::Write(ConsoleKind::Warning, "DontDestroyOnLoad only works for root objects: " + object.m_name);
        return;
    }
    auto& kept = Engine::Current().keptScene();
    if (object.m_scene == &kept) return;
    // Detach runs as an argument, before AttachTo changes m_scene; siblings() still needs the old
    // scene to find the list that owns the object.
    object.AttachTo(nullptr, kept, object.Detach());
}

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->m_parent) {
        // An object being destroyed counts as inactive, and so does everything below it.
        if (!o->m_activeSelf || o->m_destroying) return false;
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    RefreshActivation();
}

Transform& SceneObject::transform() const { return static_cast<Transform&>(*m_components.front()); }

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    if (!component || m_destroying) return nullptr;
    component->m_owner = this;
    Component* added = component.get();
    m_components.push_back(std::move(component));
    // The component already has its owner and its place in the list, so OnAttach can use the
    // object. If it throws, the component is taken out again and is never registered with the
    // engine.
    try {
        added->OnAttach();
    } catch (const std::exception& e) {
        Console::Write(ConsoleKind::Exception, e.what());
        added->MarkDestroyed();
        std::erase_if(m_components, [added](auto& c) { return c.get() == added; });
        return nullptr;
    }
    Engine::Current().Register(*added);
    added->Refresh(activeInHierarchy());
    return added->alive() ? added : nullptr;
}

void SceneObject::RefreshActivation() {
    // The subtree as it is now, each object with the place of its parent in the list.
    // Hooks may change the hierarchy while it is brought in line (nothing is freed
    // meanwhile, see CallGuard): an object's state is worked out from its parent's when
    // its turn comes, or from the whole way up when it has moved.
    struct Entry {
        SceneObject* object;
        std::size_t parent;
        bool active = false;
    };
    constexpr std::size_t NO_PARENT = static_cast<std::size_t>(-1);
    std::vector<Entry> subtree;
    std::vector<Entry> pending{{this, NO_PARENT}};
    while (!pending.empty()) {
        Entry entry = pending.back();
        pending.pop_back();
        std::size_t at = subtree.size();
        subtree.push_back(entry);
        for (auto child = entry.object->m_children.rbegin(); child != entry.object->m_children.rend(); ++child) {
            pending.push_back({child->get(), at});
        }
    }
    for (Entry& entry : subtree) {
        SceneObject& object = *entry.object;
        if (!object.alive()) continue;
        bool inPlace = entry.parent != NO_PARENT && object.m_parent == subtree[entry.parent].object;
        entry.active = inPlace ? subtree[entry.parent].active && object.m_activeSelf && !object.m_destroying
                               : object.activeInHierarchy();
        for (auto& handle : HandlesOf(object.m_components)) {
            if (auto* c = handle.get()) c->Refresh(entry.active);
        }
    }
}

// Takes the object out of its owning list and passes ownership to the caller; dropping the result
// destroys the subtree. The scene pointer stays as it was, and an object found in no list gives
// null.
std::unique_ptr<SceneObject> SceneObject::Detach() {
    auto& list = siblings();
    auto it = std::find_if(list.begin(), list.end(), [this](auto& s) { return s.get() == this; });
    if (it == list.end()) return nullptr;
    auto owned = std::move(*it);
    list.erase(it);
    m_parent = nullptr;
    return owned;
}

void SceneObject::AttachTo(SceneObject* parent, Scene& scene, std::unique_ptr<SceneObject> self) {
    assert(self.get() == this);
    m_parent = parent;
    SetSceneOfSubtree(scene);
    (parent ? parent->m_children : scene.m_roots).push_back(std::move(self));
}

std::vector<std::unique_ptr<SceneObject>>& SceneObject::siblings() const {
    return m_parent ? m_parent->m_children : m_scene->m_roots;
}

void SceneObject::SetSceneOfSubtree(Scene& scene) {
    VisitSubtree(Reach::All, [&scene](SceneObject& object) {
        object.m_scene = &scene;
        return true;
    });
}

std::vector<SceneObject*> SceneObject::Subtree() {
    std::vector<SceneObject*> objects;
    VisitSubtree(Reach::All, [&objects](SceneObject& object) {
        objects.push_back(&object);
        return true;
    });
    return objects;
}

void SceneObject::DisableComponents() {
    for (auto& handle : HandlesOf(m_components)) {
        if (auto* c = handle.get()) c->Refresh(false);
    }
}

void SceneObject::NotifyDestroyComponents() {
    for (auto& handle : HandlesOf(m_components)) {
        auto* c = handle.get();
        // A component whose own destruction is under way (its OnDestroy may be what
        // destroys this object) finishes that destruction itself.
        if (!c || c->m_destroying) continue;
        c->m_destroying = true;
        if (c->m_awoken) c->Call("OnDestroy", [c] { c->OnDestroy(); });
        c->StopAllTasks();
        c->MarkDestroyed();
    }
}

void SceneObject::DestroyNow() {
    if (m_destroying) return;
    bool wasActive = activeInHierarchy();
    // The subtree as it is now: the hooks below may add, move or destroy objects, and
    // nothing is freed while they run (the caller holds a CallGuard).
    std::vector<SceneObject*> subtree = Subtree();
    for (SceneObject* object : subtree) object->m_destroying = true;
    if (wasActive) {
        for (SceneObject* object : subtree) object->DisableComponents();
    }
    for (SceneObject* object : subtree) object->NotifyDestroyComponents();
    // Children read as destroyed before their parents, as their OnDestroy saw them.
    for (auto object = subtree.rbegin(); object != subtree.rend(); ++object) (*object)->MarkDestroyed();
    if (auto owned = Detach()) Engine::Current().Park(std::move(owned));
}

void SceneObject::DestroyComponent(Component& component) {
    if (&component == m_components.front().get()) {
        Console::Write(ConsoleKind::Error, "A transform cannot be destroyed on its own; destroy the scene object " +
                                               m_name + " instead");
        return;
    }
    if (component.m_destroying) return;
    component.m_destroying = true;
    if (component.m_enableCalled) {
        component.m_enableCalled = false;
        component.Call("OnDisable", [&] { component.OnDisable(); });
    }
    if (component.m_awoken) component.Call("OnDestroy", [&] { component.OnDestroy(); });
    component.StopAllTasks();
    component.MarkDestroyed();
    auto owned = std::find_if(m_components.begin(), m_components.end(), [&](auto& c) { return c.get() == &component; });
    if (owned == m_components.end()) return;
    std::unique_ptr<Component> parked = std::move(*owned);
    m_components.erase(owned);
    Engine::Current().Park(std::move(parked));
}

}  // namespace moon
