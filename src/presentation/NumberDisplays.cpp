/*
 * Drives three number and reward displays. GB3DNumber rebuilds a row of template copies whenever
 * its text changes, keeping each copy in numberGos so that DestroyNumber can remove it.
 * GBUiCoinNumber counts lifeTime down and GBUiItem counts mTimer up; both sample their curves at
 * the elapsed fraction and destroy their own object at the end.
 */
#include "presentation/NumberDisplays.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RendererComponent.h"
#include "presentation/Lerp.h"

namespace hall {

using presentation::Lerp;
using presentation::Ratio;

void GB3DNumInfo::Destroy() {
    if (engine::GameObject* object = go.Get()) {
        engine::Destroy(object);
    }
    go.Reset();
    mat.reset();
}

void GB3DNumber::SetNumber(const std::string& number) {
    if (number == m_number) {
        return;
    }
    m_number = number;
    // The old row must go before the new one is built, since CreateNumber appends to numberGos and
    // DestroyNumber clears the whole list. The holder stays and is reused.
    DestroyNumber();
    CreateNumber(m_number);
}

engine::GameObject* GB3DNumber::GetParent() {
    // A live parentObject, including one set from scene data, is used as it stands; only a holder
    // made here gets the reset transform.
    if (engine::GameObject* holder = parentObject.Get()) {
        return holder;
    }
    engine::GameObject* holder = engine().CreateGameObject("NumberParent");
    holder->transform()->SetParent(transform(), false);
    holder->transform()->SetLocalPosition(glm::vec3(0.0f));
    holder->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
    holder->transform()->SetLocalScale(glm::vec3(1.0f));
    parentObject = holder;
    return holder;
}

void GB3DNumber::CreateNumber(const std::string& number) {
    if (number.empty()) {
        return;
    }
    if (!quad) {
        if (!m_reportedNoQuad) {
            engine::log::Warning("GB3DNumber on \"" + gameObject()->Name() +
                                 "\": no character template (quad)");
            m_reportedNoQuad = true;
        }
        return;
    }
    engine::GameObject* holder = GetParent();
    const int n = static_cast<int>(number.size());
    for (int i = 0; i < n; ++i) {
        const char ch = number[static_cast<std::size_t>(i)];
        // Any character other than a digit is drawn as digit 0, so "1,2" gives the quads 1, 0 and
        // 2.
        const int digit = ch >= '0' && ch <= '9' ? ch - '0' : 0;
        engine::GameObject* copy = engine().Instantiate(*quad, holder->transform());
        if (!copy) {
            // The index still advances, so a failed copy leaves a gap instead of shifting later
            // characters.
            continue;
        }
        GB3DNumInfo info;
        info.go = copy;
        engine::RendererComponent* renderer = copy->GetComponent<engine::RendererComponent>();
        if (!renderer) {
            // The renderer may sit on a child of the template, inactive or not.
            renderer = copy->GetComponentInChildren<engine::RendererComponent>(true);
        }
        if (renderer) {
            info.mat = renderer->material();
            if (static_cast<std::size_t>(digit) < numberImage.size() &&
                numberImage[static_cast<std::size_t>(digit)]) {
                info.mat->SetTexture(engine::Material::kMainTex,
                                     numberImage[static_cast<std::size_t>(digit)]);
            }
        }
        copy->transform()->SetParent(holder->transform(), false);
        copy->transform()->SetLocalPosition({size * static_cast<float>(i), 0, 0});
        copy->transform()->SetLocalRotation(glm::quat(1, 0, 0, 0));
        copy->transform()->SetLocalScale(glm::vec3(1.0f));
        // Moves the row left by half its span at size 1: three characters at x 0, 1 and 2 under a
        // holder at -1 are centred on the origin.
        holder->transform()->SetLocalPosition({(1.0f - static_cast<float>(n)) * 0.5f, 0, 0});
        numberGos.push_back(std::move(info));
    }
}

void GB3DNumber::DestroyNumber() {
    for (GB3DNumInfo& info : numberGos) {
        info.Destroy();
    }
    numberGos.clear();
}

void GB3DNumber::Start() {
    GetParent();
    if (!m_number.empty()) {
        // A SetNumber call made before Start takes precedence over TheNumber.
        return; // already shown: setting the same value changes nothing
    }
    SetNumber(!TheNumber.empty() ? TheNumber : std::string("1"));
}

void GB3DNumber::OnDestroy() {
    DestroyNumber();
}

void GBUiCoinNumber::Start() {
    // maxLife decides the duration; whatever lifeTime held before is replaced.
    lifeTime = maxLife;
    startPostion = transform()->LocalPosition();
    labelScript = gameObject()->GetComponent<engine::Text>();
}

void GBUiCoinNumber::Update() {
    // t = 1 - lifeTime / maxLife; a zero maxLife gives the end value.
    const float t = Ratio(maxLife - lifeTime, maxLife);
    const float s = sizeCruve.Evaluate(t);
    transform()->SetLocalScale({s, s, 1.0f});
    // The rise stops once yDelay seconds remain: with the defaults 3 and 1, the label rises for 2
    // s and then holds its height while size and opacity go on changing.
    if (lifeTime > yDelay) {
        transform()->SetLocalPosition(startPostion + glm::vec3(0, adjustY.Evaluate(t) * 200.0f, 0));
    }
    if (engine::Text* label = labelScript.Get()) {
        engine::Color c = labelColor;
        // The curve replaces the alpha of labelColor rather than multiplying it.
        c.a = opacityCruve.Evaluate(t);
        label->SetColor(c);
    } else if (!m_reportedNoLabel) {
        engine::log::Warning("GBUiCoinNumber on \"" + gameObject()->Name() + "\": no text control");
        m_reportedNoLabel = true;
    }
    // Counted down after drawing, so the first frame shows the curves at t = 0.
    lifeTime -= static_cast<float>(engine::Time::Get().deltaTime);
    if (lifeTime <= 0) {
        engine::Destroy(gameObject());
    }
}

void GBUiItem::Init(const glm::vec3& from, const glm::vec3& to, float inTime, float delay) {
    mFrom = from;
    mTo = to;
    mInTime = inTime;
    mDelay = delay;
}

void GBUiItem::Update() {
    mTimer += static_cast<float>(engine::Time::Get().deltaTime);
    const glm::vec3 control = (mFrom + mTo) * 0.5f + glm::vec3(0, 800, 0);
    if (mTimer < mDelay) {
        return;
    }
    // A zero mInTime makes the ratio 1, so the item lands and is destroyed on the first frame
    // after the delay.
    const float u = Ratio(mTimer - mDelay, mInTime);
    const float c = mTimeSpeedCruve.Evaluate(u);
    // The control point has weight c * (1 - c): from (0,0,0) to (400,0,0) it is (200,800,0), and c
    // = 0.5 gives (250,200,0).
    transform()->SetLocalPosition(Lerp(Lerp(mFrom, mTo, c), Lerp(control, mTo, c), c));
    if (u >= 1.0f) {
        engine::Destroy(gameObject());
    }
}

} // namespace hall
