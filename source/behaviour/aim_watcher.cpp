// AimWatcher: notices who aims a weapon at the NPC (or at the car it sits in). One record per
// aimer; each time an aimer has aimed longer than the NPC's ReactionCommand seconds the type's
// OnAimedAt hears of it (strong when the aim also passes through the narrow horizontal core).
//
// Saved block (little-endian), in the type's order of parts:
//   i32        record count (bounded by the bytes left)
//   per record: u32 aimer (save id), i32 flags (bit 0 aiming, 1 found in the last perception
//              pass, 2 strong), f32 aim time, f32 idle time, u8 0x03
//   u8         0x07
// Markers are read, not compared. A cut block or a count past the bytes left fails the load
// with an Engine_Error.
#include "behaviour/npc_behaviour_types.h"

#include "behaviour/record_io.h"
#include "mission/human_characteristics.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t AIM_NOW = 0x1, AIM_FOUND = 0x2, AIM_STRONG = 0x4;
constexpr uint8_t RECORD_MARK = 0x03, END_MARK = 0x07;
constexpr uint32_t RECORD_BYTES = 17;

struct Aim_Record {
    Model_Entity_class* aimer = nullptr;
    int32_t flags = AIM_NOW | AIM_FOUND;
    float aim_time = 0, idle_time = 0;
};

// Whether a direction from the muzzle lies inside the cone that touches a sphere of `radius`
// around the target (d: target - muzzle, length `length`).
float Cone_Cosine(float length, float radius) {
    return length - 0.01f < radius ? 0.0f : std::sqrt(1.0f - (radius / length) * (radius / length));
}

class Aim_Watcher final : public BehaviourPart {
  public:
    Aim_Watcher(BehaviourState& b, Part_Id id) : BehaviourPart(b, id) {}

    void Handle(Npc_Slot slot, const Npc_Slot_Args& a) override {
        if (slot == SLOT_REACT_TO_SEEN)
            Watch(a.dt);
        else if (slot == SLOT_OBJECT_DESTROYED && a.first)
            std::erase_if(records, [&](const Aim_Record& r) { return r.aimer == a.first; });
    }

    void Save(FileClass& file) override {
        behaviour_io::Writer w(file);
        w.I(int32_t(records.size()));
        for (const Aim_Record& r : records) {
            w.Id(r.aimer);
            w.I(r.flags);
            w.F(r.aim_time);
            w.F(r.idle_time);
            w.B(RECORD_MARK);
        }
        w.B(END_MARK);
    }

    void Load(FileClass& file) override {
        behaviour_io::Reader r(file, behaviour_io::Who(base.Body()), &base.Body(), "aim watcher");
        records.clear();
        records.resize(r.Count(RECORD_BYTES, "aim record"));
        for (Aim_Record& a : records) {
            r.Id(a.aimer);
            a.flags = r.I();
            a.aim_time = r.F();
            a.idle_time = r.F();
            r.B();
        }
        r.B();
    }

    std::vector<Aim_Record> records;

  private:
    Aim_Record* Find(Model_Entity_class* e) {
        for (Aim_Record& r : records)
            if (r.aimer == e)
                return &r;
        return nullptr;
    }
    static void Stop(Aim_Record* v) {
        if (v && (v->flags & AIM_NOW)) {
            v->flags &= ~AIM_NOW;
            v->idle_time = 0;
        }
    }

    void Watch(float dt) {
        Behaviour_Body& body = base.Body();
        const float reaction = body.Characteristics().values[HV_REACTION_COMMAND];
        for (size_t i = 0; i < records.size();) {
            Aim_Record& v = records[i];
            if ((v.flags & AIM_NOW) && v.aim_time > reaction) {
                const float time = v.aim_time;
                v.aim_time -= reaction;
                Model_Entity_class* aimer = v.aimer;
                const bool strong = (v.flags & AIM_STRONG) != 0;
                static_cast<NpcBehaviour&>(base).OnAimedAt(aimer, strong, time);
                if (i >= records.size() || records[i].aimer != aimer)
                    continue; // the listener changed the records
            }
            Aim_Record& w = records[i];
            if ((w.flags & AIM_NOW) || w.idle_time <= reaction) {
                w.flags &= ~AIM_FOUND;
                w.aim_time += dt;
                w.idle_time += dt;
                ++i;
            } else {
                records.erase(records.begin() + std::ptrdiff_t(i));
            }
        }
        Vector3D target;
        float sphere = 0, core = 0;
        if (!body.Target_Shape(target, sphere, core))
            return;
        const bool pass = (base.flags & BF_PERCEIVED) != 0;
        std::vector<Model_Entity_class*> candidates;
        if (pass) {
            const size_t n = std::min(size_t(std::max(base.visible_count, 0)), base.seen.size());
            candidates.assign(base.seen.begin(), base.seen.begin() + std::ptrdiff_t(n));
            for (Model_Entity_class* e : candidates)
                if (Aim_Record* v = Find(e))
                    v->flags |= AIM_FOUND;
        } else {
            for (const Aim_Record& r : records)
                candidates.push_back(r.aimer);
        }
        for (Model_Entity_class* u : candidates) {
            const Behaviour_Target_Info info = body.Describe(u);
            const bool hostile =
                info.player ? base.hostility[TARGET_KIND_PLAYER] != 0
                : info.npc && info.npc_type >= 0 && info.npc_type < TARGET_KIND_COUNT
                    ? base.hostility[info.npc_type] != 0
                    : false;
            Aim_Record* v = Find(u);
            if (!info.alive || !hostile || !info.armed) {
                Stop(v);
                continue;
            }
            const Vector3D d = target - info.muzzle;
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float along = d.x * info.aim.x + d.y * info.aim.y + d.z * info.aim.z;
            if (!(along > length * Cone_Cosine(length, sphere))) {
                Stop(v);
                continue;
            }
            const float m = std::sqrt(d.x * d.x + d.y * d.y);
            const float ah = std::sqrt(info.aim.x * info.aim.x + info.aim.y * info.aim.y);
            const bool strong = d.x * info.aim.x + d.y * info.aim.y > m * ah * Cone_Cosine(m, core);
            if (v) {
                v->flags |= AIM_NOW;
                v->flags = strong ? v->flags | AIM_STRONG : v->flags & ~AIM_STRONG;
            } else {
                Aim_Record r;
                r.aimer = u;
                r.flags |= strong ? AIM_STRONG : 0;
                body.Watch(u);
                records.push_back(r);
            }
        }
        if (pass)
            for (Aim_Record& r : records)
                if (!(r.flags & AIM_FOUND))
                    Stop(&r);
    }
};

} // namespace

std::unique_ptr<BehaviourPart> Make_Aim_Watcher(BehaviourState& base, Part_Id id) {
    return std::make_unique<Aim_Watcher>(base, id);
}
