#include "characters/body/body_part.h"

void BodyPart::OnCreate() { _initialLocalPos = transform().localPosition(); }
void BodyPart::FixLocalPosition() { transform().SetLocalPosition(_initialLocalPos); }
void BodyPart::Inspect(Fields&) {}
