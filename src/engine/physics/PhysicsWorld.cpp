/*
 * Runs the fixed physics step for one engine and answers ray and overlap queries over the
 * registered colliders. A step moves the bodies, gathers world shapes, finds overlapping pairs,
 * pushes solid pairs apart and compares the pairs with those of the step before to tell enter,
 * stay and exit. Events are gathered as reports and sent only when the simulation work is done,
 * because handlers may destroy or unregister what the step works on. Lists hold raw pointers, so
 * colliders and bodies must be removed before they die, while remembered pairs and reports use
 * handles.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/animation/PerEngineService.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <exception>
#include <numeric>

namespace engine {

namespace {

// Collision pairs are left this deep in each other so that resting contact stays a contact.
constexpr float kContactSlop = 0.001f;

// The range check comes first because shifting by a negative count or by 32 and more is undefined.
// With mask ~4, layer 2 tests bit 4 and is left out.
bool LayerInMask(int layer, int mask) {
    return layer >= 0 && layer < 32 && (static_cast<unsigned>(mask) & (1u << layer)) != 0;
}

// A collider as it stood at the start of contact finding. body is null when there is none or it is
// inactive, and the pair then treats the collider as static.
struct Entry {
    Collider* collider;
    WorldShape shape;
    Bounds bounds;
    Rigidbody* body;
    int layer;
    std::uint64_t id;
};

// Null and kinematic bodies both count as immovable: contacts neither push them nor change their
// velocity.
bool Dynamic(const Rigidbody* body) {
    return body && !body->isKinematic;
}

/// Every object that hears the events of collider c: its own and its body's (when elsewhere).
std::vector<Handle<GameObject>> Listeners(Collider& c) {
    // Handles, since a handler on the first object may destroy the second. The body's object is
    // added only when it differs, so that no object hears an event twice.
    std::vector<Handle<GameObject>> out{Handle<GameObject>(c.gameObject())};
    if (Rigidbody* body = c.attachedRigidbody(); body && body->gameObject() != c.gameObject()) {
        out.emplace_back(body->gameObject());
    }
    return out;
}

// Calls fn on each receiver of the listening objects. The handle is tested again before each
// component because the previous handler may have destroyed the object. Exceptions are logged
// here, so one failing receiver does not keep the event from the others or break off the step.
template <class Fn>
void Deliver(Collider& self, const char* what, Fn&& fn) {
    for (const Handle<GameObject>& target : Listeners(self)) {
        GameObject* go = target.Get();
        if (!go) {
            continue;
        }
        for (Component* component : go->Components()) {
            if (!target) {
                break;
            }
            auto* receiver = dynamic_cast<ICollisionReceiver*>(component);
            if (!receiver || component->IsDestroyPending()) {
                continue;
            }
            try {
                fn(*receiver);
            } catch (const std::exception& e) {
                log::Exception(std::string(what) + " on \"" + go->Name() + "\" failed: " + e.what());
            } catch (...) {
                log::Exception(std::string(what) + " on \"" + go->Name() + "\" failed with an unknown error");
            }
        }
    }
}

} // namespace

PhysicsWorld::PhysicsWorld(Engine& engine) : m_engine(engine) {
    // The hook captures the engine rather than this and finds the world again on each step.
    m_hook = engine.AddFrameHook(FramePhase::FixedStep, [&engine] {
        // Hold the world for the step: events may remove the last collider that holds it.
        if (auto self = PerEngineService<PhysicsWorld>::Find(engine)) {
            self->Step(static_cast<float>(engine.GetTime().fixedDeltaTime));
        }
    });
}

PhysicsWorld::~PhysicsWorld() {
    m_engine.RemoveFrameHook(m_hook);
}

std::shared_ptr<PhysicsWorld> PhysicsWorld::Of(Engine& engine) {
    return PerEngineService<PhysicsWorld>::Get(engine);
}

std::shared_ptr<PhysicsWorld> PhysicsWorld::Find(const Engine& engine) {
    return PerEngineService<PhysicsWorld>::Find(engine);
}

void PhysicsWorld::AddCollider(Collider* collider) {
    // A collider listed twice would be returned twice by the queries.
    if (collider && std::find(m_colliders.begin(), m_colliders.end(), collider) == m_colliders.end()) {
        m_colliders.push_back(collider);
    }
}

void PhysicsWorld::RemoveCollider(Collider* collider) {
    std::erase(m_colliders, collider);
    // Reads the id, so the collider must be non-null and still alive. Forgetting its pairs also
    // means that the next step reports no exit for them.
    const std::uint64_t id = collider->InstanceId();
    std::erase_if(m_pairs,
                  [id](const auto& entry) { return entry.first.first == id || entry.first.second == id; });
}

void PhysicsWorld::AddBody(Rigidbody* body) {
    if (body && std::find(m_bodies.begin(), m_bodies.end(), body) == m_bodies.end()) {
        m_bodies.push_back(body);
    }
}

void PhysicsWorld::RemoveBody(Rigidbody* body) {
    std::erase(m_bodies, body);
}

namespace {

using PairId = std::pair<std::uint64_t, std::uint64_t>;

/// Two colliders found touching in this step, `a` the one with the lower instance id.
struct Contact {
    Collider* a;
    Collider* b;
    bool trigger;
    ShapeContact contact; // normal from a into b
    Rigidbody* bodyA;
    Rigidbody* bodyB;
};

void IntegrateBodies(const std::vector<Rigidbody*>& bodies, float dt) {
    const glm::vec3 gravity = Physics::gravity();
    // Walks a copy made of handles, so the loop stays valid if a body leaves the list or is
    // destroyed on the way.
    for (const Handle<Rigidbody>& handle : std::vector<Handle<Rigidbody>>(bodies.begin(), bodies.end())) {
        if (Rigidbody* body = handle.Get(); body && body->IsActiveAndEnabled()) {
            body->Integrate(dt, gravity);
        }
    }
}

/// The colliders that take part in this step, with their shapes in world space.
std::vector<Entry> CollectEntries(const std::vector<Collider*>& colliders) {
    std::vector<Entry> entries;
    entries.reserve(colliders.size());
    for (Collider* c : colliders) {
        if (!c->IsActiveAndEnabled()) {
            continue;
        }
        Rigidbody* body = c->attachedRigidbody();
        // An inactive body is dropped before detectCollisions is read, so its colliders still take
        // part, as static ones.
        if (body && !body->IsActiveAndEnabled()) {
            body = nullptr;
        }
        if (body && !body->detectCollisions) {
            continue;
        }
        WorldShape shape = c->ComputeWorldShape();
        // Besides being meaningless, a NaN bound would break the ordering that the sort in
        // FindContacts relies on.
        if (!shape.IsFinite()) {
            continue;
        }
        entries.push_back({c, shape, shape.ComputeBounds(), body, c->gameObject()->Layer(), c->InstanceId()});
    }
    return entries;
}

/// Every pair that may meet and overlaps now, by instance ids.
std::map<PairId, Contact> FindContacts(const std::vector<Entry>& entries) {
    // Sweep along x: only pairs whose x ranges overlap reach the shape tests.
    std::vector<std::size_t> order(entries.size());
    // Sorts indices by lower x bound. For x ranges 0 to 2, 1 to 3 and 2.5 to 4, the second is
    // tested against the first; at the third the first is dropped, as 2 < 2.5, and only the second
    // is left to test. Ranges that just touch stay open.
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) {
        return entries[l].bounds.Min().x < entries[r].bounds.Min().x;
    });
    std::map<PairId, Contact> contacts;
    std::vector<std::size_t> open;
    for (std::size_t i : order) {
        const Entry& e = entries[i];
        std::erase_if(open, [&](std::size_t j) { return entries[j].bounds.Max().x < e.bounds.Min().x; });
        for (std::size_t j : open) {
            const Entry* a = &entries[j];
            const Entry* b = &e;
            // Ordering by id instead of sweep position gives a pair the same key and the same
            // normal direction in every step, even when the two swap places along x.
            if (a->id > b->id) {
                std::swap(a, b);
            }
            // Colliders of one body never meet each other, and two colliders without a body raise
            // no events, not even for triggers.
            if ((a->body && a->body == b->body) || Physics::GetIgnoreLayerCollision(a->layer, b->layer) ||
                (!a->body && !b->body)) {
                continue;
            }
            const bool trigger = a->collider->isTrigger || b->collider->isTrigger;
            // A solid pair needs a dynamic body to be pushed. A trigger pair gets by with a
            // kinematic one.
            if (!trigger && !Dynamic(a->body) && !Dynamic(b->body)) {
                continue;
            }
            ShapeContact contact;
            // The cheap bounds test adds y and z to the sweep's x before the exact shape test
            // runs.
            if (!a->bounds.Intersects(b->bounds) || !ShapesOverlap(a->shape, b->shape, &contact)) {
                continue;
            }
            contacts[{a->id, b->id}] = {a->collider, b->collider, trigger, contact, a->body, b->body};
        }
        // Added after its own tests, so a collider is not paired with itself.
        open.push_back(i);
    }
    return contacts;
}

/// Pushes the dynamic bodies of a collision apart and takes out the velocity that drives them into
/// each other; `velocityA` and `velocityB` are the ones its report carries.
void SeparateBodies(const Contact& now, glm::vec3 velocityA, glm::vec3 velocityB) {
    // Inverse masses share out the correction, and zero stands for immovable. With masses 1 and 3
    // the sum is 4/3, so A takes 3/4 of the push and B 1/4.
    const float invA = Dynamic(now.bodyA) ? 1.0f / now.bodyA->EffectiveMass() : 0.0f;
    const float invB = Dynamic(now.bodyB) ? 1.0f / now.bodyB->EffectiveMass() : 0.0f;
    const float sum = invA + invB;
    // Nothing here can move, and the divisions below need a positive sum.
    if (sum <= 0) {
        return;
    }
    const glm::vec3 n = now.contact.normal;
    // A depth of 0.021 is corrected by 0.02; one of 0.0005 is left alone.
    const float correction = std::max(0.0f, now.contact.depth - kContactSlop);
    if (invA > 0) {
        now.bodyA->Push(-n * correction * (invA / sum));
    }
    if (invB > 0) {
        now.bodyB->Push(n * correction * (invB / sum));
    }
    // Speed of B relative to A along the normal, negative while they close in. Immovable sides
    // count as standing still, even a moving kinematic body.
    const float approach =
        glm::dot((invB > 0 ? velocityB : glm::vec3(0.0f)) - (invA > 0 ? velocityA : glm::vec3(0.0f)), n);
    if (approach < 0) {
        // Cancels the closing speed without bounce. With both masses 1, A moving at 2 along the
        // normal and B at rest, approach is -2 and impulse 1, so both end at speed 1.
        const float impulse = -approach / sum;
        if (invA > 0) {
            now.bodyA->SetVelocity(now.bodyA->velocity() - n * impulse * invA);
        }
        if (invB > 0) {
            now.bodyB->SetVelocity(now.bodyB->velocity() + n * impulse * invB);
        }
    }
}

} // namespace

void PhysicsWorld::Step(float dt) {
    // Bodies move first, so overlaps caused by this step's motion are found in the same step.
    IntegrateBodies(m_bodies, dt);
    const std::map<PairId, Contact> current = FindContacts(CollectEntries(m_colliders));

    std::vector<Report> reports;
    // Pairs are handled in order of ids. Each uses the depth found before the first push, but
    // reads velocities that earlier pairs may have changed.
    for (const auto& [key, now] : current) {
        const Handle<Collider> a(now.a);
        const Handle<Collider> b(now.b);
        // Read before SeparateBodies changes them, so the report carries the speed of impact.
        const glm::vec3 velocityA = now.bodyA ? now.bodyA->velocity() : glm::vec3(0.0f);
        const glm::vec3 velocityB = now.bodyB ? now.bodyB->velocity() : glm::vec3(0.0f);
        auto before = m_pairs.find(key);
        if (before != m_pairs.end() && before->second.trigger != now.trigger) {
            // Became a trigger pair or stopped being one: the old kind ends, the new one begins.
            reports.push_back({a, b, before->second.trigger, Phase::Exit, now.contact, velocityA, velocityB});
            // Treating the pair as unseen turns the next report into an Enter.
            before = m_pairs.end();
        }
        reports.push_back({a, b, now.trigger, before == m_pairs.end() ? Phase::Enter : Phase::Stay, now.contact,
                           velocityA, velocityB});
        if (!now.trigger) {
            SeparateBodies(now, velocityA, velocityB);
        }
    }
    // Pairs that were touching and no longer are. There is no contact to describe, so the report
    // carries an empty one and zero velocities.
    for (const auto& [key, old] : m_pairs) {
        if (!current.count(key)) {
            reports.push_back({old.a, old.b, old.trigger, Phase::Exit, {}, glm::vec3(0.0f), glm::vec3(0.0f)});
        }
    }
    // Must be done before Dispatch: when a handler removes a collider, RemoveCollider then clears
    // it from the new table, and no stale pair is left for the next step.
    m_pairs.clear();
    for (const auto& [key, now] : current) {
        m_pairs[key] = Pair{Handle<Collider>(now.a), Handle<Collider>(now.b), now.trigger};
    }
    Dispatch(reports);
}

void PhysicsWorld::Dispatch(const std::vector<Report>& reports) {
    for (const Report& r : reports) {
        Collider* a = r.a.Get();
        Collider* b = r.b.Get();
        // An earlier handler may have destroyed either collider; the report is then dropped for
        // both sides.
        if (!a || !b) {
            continue;
        }
        if (r.trigger) {
            auto send = [&r](Collider& self, Collider& other) {
                Deliver(self, "Trigger event", [&](ICollisionReceiver& receiver) {
                    switch (r.phase) {
                    case Phase::Enter:
                        receiver.OnTriggerEnter(other);
                        break;
                    case Phase::Stay:
                        receiver.OnTriggerStay(other);
                        break;
                    case Phase::Exit:
                        receiver.OnTriggerExit(other);
                        break;
                    }
                });
            };
            send(*a, *b);
            // The first side's handlers may have destroyed either collider, so both handles are
            // tested again before the other side hears the event.
            if (r.a && r.b) {
                send(*b, *a);
            }
            continue;
        }
        auto describe = [&r](Collider& self, Collider& other, bool selfIsA) {
            Collision c;
            c.collider = &other;
            c.rigidbody = other.attachedRigidbody();
            c.gameObject = other.gameObject();
            c.transform = other.transform();
            // This side's velocity minus the other's, so the two sides get opposite vectors.
            c.relativeVelocity = selfIsA ? r.velocityA - r.velocityB : r.velocityB - r.velocityA;
            // An exit has no contacts. Otherwise the normal is flipped for A, since it is stored
            // pointing from A into B, and a depth of 0.02 becomes a separation of -0.02.
            if (r.phase != Phase::Exit) {
                // The contact normal points away from the other collider, towards self.
                c.contacts.push_back({r.contact.point, selfIsA ? -r.contact.normal : r.contact.normal,
                                      -r.contact.depth, &self, &other});
            }
            return c;
        };
        auto send = [&r](Collider& self, const Collision& collision) {
            Deliver(self, "Collision event", [&](ICollisionReceiver& receiver) {
                switch (r.phase) {
                case Phase::Enter:
                    receiver.OnCollisionEnter(collision);
                    break;
                case Phase::Stay:
                    receiver.OnCollisionStay(collision);
                    break;
                case Phase::Exit:
                    receiver.OnCollisionExit(collision);
                    break;
                }
            });
        };
        send(*a, describe(*a, *b, true));
        if (r.a && r.b) {
            // Described only now, so the body and objects are read after the first side's handlers
            // have run.
            send(*b, describe(*b, *a, false));
        }
    }
}

bool PhysicsWorld::Queryable(const Collider& c, int layerMask, QueryTriggerInteraction triggers) const {
    if (!c.IsActiveAndEnabled() || !LayerInMask(c.gameObject()->Layer(), layerMask)) {
        return false;
    }
    // The triggers argument matters only for triggers; solid colliders have passed by this point.
    if (!c.isTrigger) {
        return true;
    }
    switch (triggers) {
    case QueryTriggerInteraction::Ignore:
        return false;
    case QueryTriggerInteraction::Collide:
        return true;
    default:
        // UseGlobal ends up here and follows the process-wide setting at the time of the query.
        return Physics::queriesHitTriggers();
    }
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                 QueryTriggerInteraction triggers) const {
    std::vector<RaycastHit> hits;
    for (Collider* c : m_colliders) {
        RaycastHit hit;
        if (Queryable(*c, layerMask, triggers) && c->Raycast(ray, hit, maxDistance)) {
            hits.push_back(hit);
        }
    }
    // A stable sort keeps hits at equal distance in the order the colliders were registered, so
    // Raycast picks the same one each time.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit& l, const RaycastHit& r) { return l.distance < r.distance; });
    return hits;
}

bool PhysicsWorld::Raycast(const Ray& ray, RaycastHit* hit, float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers) const {
    // Tests the whole list and takes the first hit, so it costs as much as RaycastAll. On a miss
    // the caller's hit is left untouched.
    std::vector<RaycastHit> hits = RaycastAll(ray, maxDistance, layerMask, triggers);
    if (hits.empty()) {
        return false;
    }
    if (hit) {
        *hit = hits.front();
    }
    return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(const glm::vec3& center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) const {
    std::vector<Collider*> found;
    WorldShape sphere;
    sphere.kind = WorldShape::Kind::Capsule;
    // Equal ends make the capsule a sphere. A negative radius counts by its size, and a non-finite
    // centre or radius finds nothing.
    sphere.capsule.a = sphere.capsule.b = center;
    sphere.capsule.radius = std::abs(radius);
    if (!sphere.IsFinite()) {
        return found;
    }
    for (Collider* c : m_colliders) {
        if (!Queryable(*c, layerMask, triggers)) {
            continue;
        }
        // Shapes are computed at the time of the call, not taken from the last step. The result
        // follows registration order, not distance.
        WorldShape shape = c->ComputeWorldShape();
        if (shape.IsFinite() && ShapesOverlap(sphere, shape, nullptr)) {
            found.push_back(c);
        }
    }
    return found;
}

} // namespace engine
