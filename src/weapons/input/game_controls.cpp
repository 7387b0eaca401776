/*
 * Turns an embedded JSON table of input maps, actions, bindings and control schemes into a live
 * asset, and hands its actions to listener objects. The constructor parses the table, then the
 * Player, World and UI groups each look up their map and actions by name, and any mismatch ends
 * the program at once. A listener passed to AddCallbacks is subscribed to every action of that
 * group, and the group keeps the resulting subscriptions until the listener is removed or
 * replaced, or Dispose runs. Registration therefore belongs between construction and Dispose. The
 * scheme getters are separate: they search on first use and remember the address they found.
 */
#include "weapons/input/game_controls.h"

#include "platform/log.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace {
// The names in this table are keys for the code below: the Bind methods ask for "Map/Action" paths
// and the scheme getters for scheme names, so a rename has to be made in both places. Each
// composite row is followed directly by its part rows, as WASD is by up, down, left and right.
// Several rows may fill the same part: Navigate has "up" on both w and upArrow. A groups value can
// list more than one scheme, split by semicolons, so the leftStick row of Move belongs to both
// Gamepad and Touch.
const char kTable[] = R"json({
  "name": "GameControls",
  "version": 1,
  "maps": [
    {
      "name": "Player",
      "id": "e53407cf-e1a5-156b-9f0d-1eed3bab5ef3",
      "actions": [
        {
          "name": "LookMouse",
          "type": "Value",
          "id": "fe5130f2-63da-27e1-6ffa-306cd9860cd0",
          "expectedControlType": "Vector2",
          "initialStateCheck": true
        },
        {
          "name": "LookStick",
          "type": "Value",
          "id": "84cf76c6-7a37-0a55-0834-22c6f4953a2e",
          "expectedControlType": "Vector2",
          "initialStateCheck": true
        },
        {
          "name": "LookTouch",
          "type": "PassThrough",
          "id": "f43c53a4-f300-6425-6207-5a6e7af932e4",
          "expectedControlType": "Vector2",
          "initialStateCheck": true
        },
        {
          "name": "Move",
          "type": "Value",
          "id": "4ff13854-a421-d17d-61b5-75493a78b841",
          "expectedControlType": "Vector2",
          "initialStateCheck": true
        },
        {
          "name": "Jump",
          "type": "Button",
          "id": "94f3428e-d329-55b1-ffdf-3a81f88ac330",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Crouch",
          "type": "Button",
          "id": "3789b6d4-2b99-b4e1-ebf6-12fa246265bd",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Run",
          "type": "Button",
          "id": "0436fb50-caee-d028-33b5-0a4229ec2c38",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Interact",
          "type": "Button",
          "id": "c771c67a-0dd2-80c6-3121-ec6aefd0f8da",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Attack",
          "type": "Button",
          "id": "f0340d8f-b680-14c5-6c2c-00412c6d7a8d",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Aim",
          "type": "Button",
          "id": "a35ec367-b208-d0b6-3f86-da639e642f5e",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Drop",
          "type": "Button",
          "id": "d897114b-c749-7b59-1f09-16d35deef680",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Reload",
          "type": "Button",
          "id": "3ddd1b31-aaa1-787b-2e4f-a38ad7209a22",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "SwitchFireMode",
          "type": "Button",
          "id": "309a30c1-6a01-cd7e-be12-54d0276728c1",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Zoom",
          "type": "Value",
          "id": "f291a679-ca97-bddc-560b-d60060a2a5cc",
          "expectedControlType": "Axis",
          "initialStateCheck": true
        }
      ],
      "bindings": [
        {
          "name": "",
          "id": "546f13c6-6f58-9a70-bc01-45c12e7370e4",
          "path": "<Mouse>/position",
          "groups": "Keyboard&Mouse",
          "action": "LookMouse",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "22125885-51da-8e9a-5496-2c888f71a460",
          "path": "<Gamepad>/rightStick",
          "groups": "Gamepad",
          "action": "LookStick",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "301e375f-8262-d6ba-0630-96ff3233b8c9",
          "path": "<Touchscreen>/touch*/position",
          "groups": "Touch",
          "action": "LookTouch",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "WASD",
          "id": "ac9954db-0920-f4e4-e77d-8b617b59185f",
          "path": "2DVector",
          "groups": "",
          "action": "Move",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "up",
          "id": "fb8aa9cd-67e0-2703-7dfa-346087747f2b",
          "path": "<Keyboard>/w",
          "groups": "Keyboard&Mouse",
          "action": "Move",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "4e7ac9f0-4609-ba02-fdc3-cd3635842ecf",
          "path": "<Keyboard>/s",
          "groups": "Keyboard&Mouse",
          "action": "Move",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "a6deef39-3424-6265-202a-fdf72c4f7e61",
          "path": "<Keyboard>/a",
          "groups": "Keyboard&Mouse",
          "action": "Move",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "7eed7059-57b4-c276-4445-329242b860d2",
          "path": "<Keyboard>/d",
          "groups": "Keyboard&Mouse",
          "action": "Move",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "",
          "id": "fe5fc538-238b-9818-165e-19031c472cb4",
          "path": "<Gamepad>/leftStick",
          "groups": "Gamepad;Touch",
          "action": "Move",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "055514f7-4e54-193e-b445-43c1fcce759e",
          "path": "<Keyboard>/space",
          "groups": "Keyboard&Mouse",
          "action": "Jump",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "28409f1e-fc15-5f2b-8155-7eb37e6d765b",
          "path": "<Gamepad>/buttonSouth",
          "groups": "Gamepad;Touch",
          "action": "Jump",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "f80fc2a9-c416-c83b-5852-c8ba30f22f94",
          "path": "<Keyboard>/leftCtrl",
          "groups": "Keyboard&Mouse",
          "action": "Crouch",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "47c2c7c7-7e15-9062-bced-65fc2690e03b",
          "path": "<Gamepad>/buttonEast",
          "groups": "Gamepad",
          "action": "Crouch",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "a2911ab6-7b64-eca2-e61d-fb4342d188bb",
          "path": "<Keyboard>/leftShift",
          "groups": "Keyboard&Mouse",
          "action": "Run",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "5c6272a7-59cc-b166-0536-310a955b96f1",
          "path": "<Gamepad>/leftStickPress",
          "groups": "Gamepad",
          "action": "Run",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "35b7e212-e2a3-e945-1b9d-9e72e8475567",
          "path": "<Keyboard>/e",
          "groups": "Keyboard&Mouse",
          "action": "Interact",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "9ca1cae8-f476-4dbe-0899-8bb6b53e2685",
          "path": "<Gamepad>/buttonNorth",
          "groups": "Gamepad",
          "action": "Interact",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "cbec9f48-8df3-cabf-2bbf-e6d4fd78e658",
          "path": "<Mouse>/leftButton",
          "groups": "Keyboard&Mouse",
          "action": "Attack",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "d0714085-be08-d900-0bdf-4eb8f10a4b24",
          "path": "<Gamepad>/rightTrigger",
          "groups": "Gamepad",
          "action": "Attack",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "1a58336b-db30-52a0-d071-65398c0d79e2",
          "path": "<Mouse>/rightButton",
          "groups": "Keyboard&Mouse",
          "action": "Aim",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "5cf50083-72ed-39fd-b698-11f5660ba166",
          "path": "<Gamepad>/leftTrigger",
          "groups": "Gamepad;Touch",
          "action": "Aim",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "6b8ad58b-7194-b6e5-62d4-9afdd6dd2d0b",
          "path": "<Keyboard>/g",
          "groups": "Keyboard&Mouse",
          "action": "Drop",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "9bfb4f2d-6d80-8606-b0c7-c834a441557d",
          "path": "<Gamepad>/leftShoulder",
          "groups": "Gamepad;Touch",
          "action": "Drop",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "b57500cd-e15e-0b46-3228-8bc8a0a75dff",
          "path": "<Keyboard>/r",
          "groups": "Keyboard&Mouse",
          "action": "Reload",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "d184f2fe-e561-5208-2e66-75264f03ce80",
          "path": "<Gamepad>/buttonWest",
          "groups": "Gamepad;Touch",
          "action": "Reload",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "087a40d5-5d0d-9060-cc15-2e40fa664098",
          "path": "<Keyboard>/v",
          "groups": "Keyboard&Mouse",
          "action": "SwitchFireMode",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "abc299ca-7f3e-4e3e-6d9d-b0c9115fb2db",
          "path": "<Gamepad>/dpad/left",
          "groups": "Gamepad;Touch",
          "action": "SwitchFireMode",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "1D Axis",
          "id": "a7231e00-ac9b-d6a0-56aa-678575e1698e",
          "path": "1DAxis",
          "groups": "",
          "action": "Zoom",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "negative",
          "id": "e16700f1-a7cd-d6b1-5730-22063604b293",
          "path": "<Mouse>/scroll/down",
          "groups": "",
          "action": "Zoom",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "positive",
          "id": "970b1bff-3d07-5df5-267d-e7375a8c186d",
          "path": "<Mouse>/scroll/up",
          "groups": "",
          "action": "Zoom",
          "isComposite": false,
          "isPartOfComposite": true
        }
      ]
    },
    {
      "name": "World",
      "id": "70c07ec1-8ef8-9c53-09bb-b0937f3a6342",
      "actions": [
        {
          "name": "TapOn",
          "type": "Button",
          "id": "a7ed2365-1d66-46b2-f13c-16da099c280d",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "SlowMotion",
          "type": "Button",
          "id": "fcc27299-a3ad-2037-d3cf-b87f09e558dc",
          "expectedControlType": "",
          "initialStateCheck": false
        }
      ],
      "bindings": [
        {
          "name": "",
          "id": "9901d25c-846c-bb5d-dfb1-2c2e543288da",
          "path": "<Keyboard>/q",
          "groups": "Keyboard&Mouse",
          "action": "SlowMotion",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "1e0eeb5a-66a4-012d-5103-ef7f01b929cb",
          "path": "<Gamepad>/leftShoulder",
          "groups": "Gamepad",
          "action": "SlowMotion",
          "isComposite": false,
          "isPartOfComposite": false
        }
      ]
    },
    {
      "name": "UI",
      "id": "9d578751-96c6-1378-5a1e-ee010c55223a",
      "actions": [
        {
          "name": "Navigate",
          "type": "PassThrough",
          "id": "1f564a5e-6e82-c7bc-f8dc-edb27d8094f9",
          "expectedControlType": "Vector2",
          "initialStateCheck": false
        },
        {
          "name": "Point",
          "type": "PassThrough",
          "id": "25862e97-2fd0-6b85-de64-68dd6688e5d6",
          "expectedControlType": "Vector2",
          "initialStateCheck": true
        },
        {
          "name": "Click",
          "type": "PassThrough",
          "id": "e57e338e-c0d9-5178-72e1-446abea7a5ac",
          "expectedControlType": "Button",
          "initialStateCheck": true
        },
        {
          "name": "MiddleClick",
          "type": "Button",
          "id": "6b0e347c-fbb9-4a71-3eee-d791952fbae1",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "RightClick",
          "type": "Button",
          "id": "d5300e2d-3f35-551c-775d-a95f7bc8828c",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "TogglePauseMenu",
          "type": "Button",
          "id": "9d8928f8-7ede-5303-dee2-879b73770049",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "ClosePauseMenu",
          "type": "Button",
          "id": "fd570d48-96db-897d-d044-63ea81a67ce1",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Cancel",
          "type": "Button",
          "id": "05c3193c-ed7b-7bff-17dc-bf4e4f017d92",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Submit",
          "type": "Button",
          "id": "3423b783-5fa7-aec3-c734-b7a5def48b8a",
          "expectedControlType": "",
          "initialStateCheck": false
        },
        {
          "name": "Scroll",
          "type": "PassThrough",
          "id": "68e94286-e858-4b60-0d6a-b3c109006115",
          "expectedControlType": "Vector2",
          "initialStateCheck": false
        },
        {
          "name": "TrackedDevicePosition",
          "type": "Value",
          "id": "4ddab586-a201-91d8-da82-35cc387bab1d",
          "expectedControlType": "Quaternion",
          "initialStateCheck": true
        },
        {
          "name": "TrackedDeviceOrientation",
          "type": "Value",
          "id": "f2c27bbf-c6e3-fc03-6cd7-0407148dcfc2",
          "expectedControlType": "Quaternion",
          "initialStateCheck": true
        }
      ],
      "bindings": [
        {
          "name": "",
          "id": "a597ceba-7674-c799-9e97-0c93b7ea74bf",
          "path": "<Gamepad>/dpad",
          "groups": "Gamepad",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "2D Vector",
          "id": "37a132ec-ee23-fcb7-315c-decfbe84d844",
          "path": "2DVector",
          "groups": "",
          "action": "Navigate",
          "isComposite": true,
          "isPartOfComposite": false
        },
        {
          "name": "up",
          "id": "fea81eb0-76ef-a251-124e-e4e3fc6b8d0e",
          "path": "<Keyboard>/w",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "up",
          "id": "ed3c7376-bd89-50b6-69ff-de591fe2a7a7",
          "path": "<Keyboard>/upArrow",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "8510cdb6-b4f9-137f-7876-3f9e4892f8bd",
          "path": "<Keyboard>/s",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "down",
          "id": "a22ad670-7b12-1ffe-657b-f68f9c2e0a41",
          "path": "<Keyboard>/downArrow",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "7eefb6ca-0638-faa9-09f4-5955ecaca8ff",
          "path": "<Keyboard>/a",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "left",
          "id": "84fa3997-281c-825b-603a-84d0e63e68c3",
          "path": "<Keyboard>/leftArrow",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "e2460e27-ef15-7b46-aeb0-605865440f9c",
          "path": "<Keyboard>/d",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "right",
          "id": "fe9a2364-2569-3af9-81ea-555518b0a31d",
          "path": "<Keyboard>/rightArrow",
          "groups": "",
          "action": "Navigate",
          "isComposite": false,
          "isPartOfComposite": true
        },
        {
          "name": "",
          "id": "bd588d21-46d7-86c3-06ff-d3bf190251c2",
          "path": "<Mouse>/position",
          "groups": "Keyboard&Mouse",
          "action": "Point",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "6abd1607-a404-68eb-35b0-25ebff0c6ebc",
          "path": "<Touchscreen>/touch*/position",
          "groups": "Touch",
          "action": "Point",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "b3b0bab1-5203-e3c0-aa62-e8da99c6d635",
          "path": "<Mouse>/leftButton",
          "groups": "Keyboard&Mouse",
          "action": "Click",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "97f011fe-6a79-652e-de2a-696d18120498",
          "path": "<Touchscreen>/touch*/press",
          "groups": "Touch",
          "action": "Click",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "a5ca9aa4-2440-1cc6-b151-cb35d10c1ec1",
          "path": "<Mouse>/middleButton",
          "groups": "Keyboard&Mouse",
          "action": "MiddleClick",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "755f2d43-27c5-36e2-a06b-fbeac7c9a8b0",
          "path": "<Mouse>/rightButton",
          "groups": "Keyboard&Mouse",
          "action": "RightClick",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "ecbbf0e1-23b8-42c7-6c4c-dbeaeedf97d9",
          "path": "<Keyboard>/escape",
          "groups": "Keyboard&Mouse",
          "action": "TogglePauseMenu",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "caf6e133-a213-d81a-690a-c8fde0ac63f7",
          "path": "<Gamepad>/start",
          "groups": "Gamepad",
          "action": "TogglePauseMenu",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "3fd17f6c-c0e9-0a83-a64e-0db6662fb7ea",
          "path": "<Gamepad>/buttonEast",
          "groups": "Gamepad",
          "action": "ClosePauseMenu",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "b3ea38de-55e7-2e10-a5ed-d9d119b50699",
          "path": "*/{Cancel}",
          "groups": "Gamepad;Keyboard&Mouse;Touch",
          "action": "Cancel",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "791ac9a6-8955-effd-63df-c64a64756784",
          "path": "*/{Submit}",
          "groups": "Gamepad;Keyboard&Mouse;Touch",
          "action": "Submit",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "87b621b5-ef70-a5db-305e-29f8a6a3ee37",
          "path": "<Keyboard>/space",
          "groups": "Keyboard&Mouse",
          "action": "Submit",
          "isComposite": false,
          "isPartOfComposite": false
        },
        {
          "name": "",
          "id": "b7fa06b0-e580-f427-4cd0-15c5834d390e",
          "path": "<Mouse>/scroll",
          "groups": "Keyboard&Mouse",
          "action": "Scroll",
          "isComposite": false,
          "isPartOfComposite": false
        }
      ]
    }
  ],
  "controlSchemes": [
    {
      "name": "Keyboard&Mouse",
      "bindingGroup": "Keyboard&Mouse",
      "devices": [
        {
          "devicePath": "<Keyboard>",
          "isOptional": false
        },
        {
          "devicePath": "<Mouse>",
          "isOptional": false
        }
      ]
    },
    {
      "name": "Gamepad",
      "bindingGroup": "Gamepad",
      "devices": [
        {
          "devicePath": "<Gamepad>",
          "isOptional": false
        }
      ]
    },
    {
      "name": "Touch",
      "bindingGroup": "Touch",
      "devices": [
        {
          "devicePath": "<Touchscreen>",
          "isOptional": false
        }
      ]
    }
  ]
})json";

// Looks up an action that has to exist, so callers can store the result without a null check. The
// path is the map name, a slash and the action name, for example "Player/Jump". The pointer comes
// from the asset and is not owned by the caller, which is why it must be dropped before the asset
// is.
Input::Action* Need(Input::ActionAsset& asset, const char* path) {
    Input::Action* a = asset.FindAction(path);
    if (!a) {
        // Logged before the program stops, because the path is the only clue to which name in the
        // table and the code disagree.
        Log::Error("GameControls: the action '{}' is missing from the table.", path);
        // The string literal is never null, so the condition is still false; joining it with &&
        // just puts the text into the assertion message.
        assert(false && "the embedded action table lacks an action");
        // With NDEBUG defined the assert above compiles to nothing, so this call is what keeps a
        // null pointer from being returned in such a build.
        std::abort();
    }
    return a;
}

// The counterpart of Need for a whole map: it gives back a usable pointer or does not return. Each
// Bind calls it first, so an absent map is reported under its own name and not as a failed lookup
// of its first action.
Input::ActionMap* NeedMap(Input::ActionAsset& asset, const char* name) {
    Input::ActionMap* m = asset.FindActionMap(name);
    if (!m) {
        Log::Error("GameControls: the map '{}' is missing from the table.", name);
        std::abort();
    }
    return m;
}

// Returns a reference because the search either succeeds or aborts. The scheme getters keep the
// address of that reference, so it has to refer to the scheme inside the asset and not to a local
// copy.
const Input::ControlScheme& NeedScheme(Input::ActionAsset& asset, const char* name) {
    const Input::ControlScheme* s = asset.FindControlScheme(name);
    if (!s) {
        Log::Error("GameControls: the control scheme '{}' is missing from the table.", name);
        std::abort();
    }
    return *s;
}

template <class I>
std::vector<Subscription> Subscribe(Input::Action* a, I* instance, void (I::*method)(const Input::CallbackContext&)) {
    std::vector<Subscription> subs;
    // Captures the bare listener pointer and the method pointer by value, so the lambda stays
    // usable after this function returns. It does not keep the listener alive: the listener has to
    // be removed from its group before it is destroyed. If the method is virtual, the call through
    // the member pointer reaches the override.
    auto call = [instance, method](const Input::CallbackContext& ctx) { (instance->*method)(ctx); };
    // The same callable serves started, performed and canceled, so it is passed on without being
    // moved from. One press can therefore reach a method such as OnJump more than once, and the
    // listener has to tell the phases apart from the context it receives.
    subs.push_back(a->started.Subscribe(call));
    subs.push_back(a->performed.Subscribe(call));
    subs.push_back(a->canceled.Subscribe(call));
    return subs;
}
}  // namespace

// Gives out the raw table text. The array has static storage, so the pointer is valid without any
// GameControls object and also after Dispose.
const char* GameControls::Json() { return kTable; }

// Either yields an object whose three groups are fully bound or ends the program, so later code
// need not check for a half-built state. Nothing is enabled here; that takes a call to Enable.
GameControls::GameControls() {
    // Filled in by the parser and read only on the failure path below.
    std::string error;
    _asset = Input::ActionAsset::FromJson(kTable, error);
    if (!_asset) {
        Log::Error("GameControls: the embedded table does not parse: {}", error);
        // A table that is compiled in cannot be repaired or replaced at run time, so a parse
        // failure is treated as fatal and not passed on to the caller.
        std::abort();
    }
    // Binding has to follow the null check, as each group takes the asset by reference and
    // searches it right away. The check runs one way only: a name asked for in Bind but absent
    // from the table aborts, while a table action that no Bind asks for goes unnoticed.
    Player.Bind(*_asset);
    World.Bind(*_asset);
    UI.Bind(*_asset);
}

// Safe to reach after an explicit Dispose, because the second call returns at its first line.
GameControls::~GameControls() { Dispose(); }

// Takes the object apart from the outside in: first the groups with their subscriptions and action
// pointers, then the cached schemes, then the asset they all refer to.
void GameControls::Dispose() {
    // A null asset marks the object as already disposed, since the constructor never leaves it
    // null. This makes repeated calls harmless.
    if (!_asset) return;
    // Assigning a fresh group replaces the old action pointers and discards the stored
    // subscriptions. It has to happen while the asset still exists, because those subscriptions
    // were made on actions that belong to it.
    Player = PlayerActions{};
    World = WorldActions{};
    UI = UIActions{};
    // These point at schemes inside the asset, so they are cleared along with it and no stale
    // address survives the reset below.
    _keyboardMouseScheme = _gamepadScheme = _touchScheme = nullptr;
    // Last on purpose: by now no group or scheme pointer in this object refers to the asset. The
    // null it leaves behind is what Enable, Disable, enabled and a second Dispose test for.
    _asset.reset();
}

// Acts on the whole asset and not on a single map, so Player, World and UI are switched together.
// After Dispose it does nothing.
void GameControls::Enable() { if (_asset) _asset->Enable(); }
// Leaves the registered listeners in place: _callbacks is not touched, so a later Enable needs no
// new AddCallbacks.
void GameControls::Disable() { if (_asset) _asset->Disable(); }
// The null test comes first and short-circuits, so a disposed object simply reports false.
bool GameControls::enabled() const { return _asset && _asset->enabled(); }

// Searches by name on the first call and returns the remembered scheme afterwards. It dereferences
// the asset without a test, so it may be called only before Dispose.
const Input::ControlScheme& GameControls::KeyboardMouseScheme() {
    // Scheme names are checked here and not in the constructor. If the table's "Keyboard&Mouse"
    // were renamed, construction would still succeed and the first call to this getter would
    // abort.
    if (!_keyboardMouseScheme) _keyboardMouseScheme = &NeedScheme(*_asset, "Keyboard&Mouse");
    return *_keyboardMouseScheme;
}
const Input::ControlScheme& GameControls::GamepadScheme() {
    // The name has to match the scheme's "name" entry in the table, not merely appear in some
    // binding's groups.
    if (!_gamepadScheme) _gamepadScheme = &NeedScheme(*_asset, "Gamepad");
    return *_gamepadScheme;
}
const Input::ControlScheme& GameControls::TouchScheme() {
    // Each getter has its own cache pointer, so asking for one scheme neither looks up nor
    // validates the other two.
    if (!_touchScheme) _touchScheme = &NeedScheme(*_asset, "Touch");
    return *_touchScheme;
}

// Resolves each name once, so that registering listeners works on stored pointers and needs no
// text search. A new Player action needs a table entry, a line here, a line in AddCallbacks and a
// method on IPlayerActions; with the last two left out, it would be bound but never delivered to
// listeners.
void GameControls::PlayerActions::Bind(Input::ActionAsset& asset) {
    _map = NeedMap(asset, "Player");
    // The look input is split into three actions, one each for mouse position, right stick and
    // touch position, so a listener gets them through separate methods and can treat each kind of
    // value in its own way.
    _LookMouse = Need(asset, "Player/LookMouse");
    _LookStick = Need(asset, "Player/LookStick");
    _LookTouch = Need(asset, "Player/LookTouch");
    // A single action covers both the WASD composite and the left stick, so listeners get one
    // Vector2 and need not know which device produced it.
    _Move = Need(asset, "Player/Move");
    _Jump = Need(asset, "Player/Jump");
    _Crouch = Need(asset, "Player/Crouch");
    _Run = Need(asset, "Player/Run");
    _Interact = Need(asset, "Player/Interact");
    _Attack = Need(asset, "Player/Attack");
    _Aim = Need(asset, "Player/Aim");
    _Drop = Need(asset, "Player/Drop");
    _Reload = Need(asset, "Player/Reload");
    _SwitchFireMode = Need(asset, "Player/SwitchFireMode");
    // Zoom is an Axis value built from scroll down as the negative part and scroll up as the
    // positive part, unlike the button actions above it.
    _Zoom = Need(asset, "Player/Zoom");
}

// Subscribes a listener to all 14 Player actions. Each action yields three subscriptions, so one
// listener accounts for 42, kept together under its pointer so that RemoveCallbacks can drop them
// in one step. Several different listeners can be registered at the same time.
void GameControls::PlayerActions::AddCallbacks(IPlayerActions* instance) {
    // A null listener is ignored, and this is also what lets SetCallbacks(nullptr) mean "no
    // listeners".
    if (!instance) return;
    // Identity is the pointer value. Without this search a second call with the same listener
    // would subscribe it again, and each input event would then reach it twice.
    for (auto& entry : _callbacks)
        if (entry.first == instance) return;
    std::vector<Subscription> subs;
    // The batch is taken by value so that its elements can be moved out: each subscription ends up
    // in subs and the emptied batch goes away at the end of the call.
    auto add = [&](std::vector<Subscription> more) {
        for (auto& s : more) subs.push_back(std::move(s));
    };
    // The action and the method on each line have to be matched by hand. All the methods share one
    // signature, so the compiler would accept a line that pairs _LookMouse with OnLookStick.
    add(Subscribe(_LookMouse, instance, &IPlayerActions::OnLookMouse));
    add(Subscribe(_LookStick, instance, &IPlayerActions::OnLookStick));
    add(Subscribe(_LookTouch, instance, &IPlayerActions::OnLookTouch));
    add(Subscribe(_Move, instance, &IPlayerActions::OnMove));
    add(Subscribe(_Jump, instance, &IPlayerActions::OnJump));
    add(Subscribe(_Crouch, instance, &IPlayerActions::OnCrouch));
    add(Subscribe(_Run, instance, &IPlayerActions::OnRun));
    add(Subscribe(_Interact, instance, &IPlayerActions::OnInteract));
    add(Subscribe(_Attack, instance, &IPlayerActions::OnAttack));
    add(Subscribe(_Aim, instance, &IPlayerActions::OnAim));
    add(Subscribe(_Drop, instance, &IPlayerActions::OnDrop));
    add(Subscribe(_Reload, instance, &IPlayerActions::OnReload));
    add(Subscribe(_SwitchFireMode, instance, &IPlayerActions::OnSwitchFireMode));
    add(Subscribe(_Zoom, instance, &IPlayerActions::OnZoom));
    // Stored only once every action has been subscribed, so an entry in _callbacks always stands
    // for a complete set. Moving the vector hands the subscriptions over to the group, which then
    // decides how long they last.
    _callbacks.emplace_back(instance, std::move(subs));
}

// Ends delivery to one listener and leaves the others registered. A listener has to be taken out
// this way before it is destroyed, as the subscribed lambdas still hold its address.
void GameControls::PlayerActions::RemoveCallbacks(IPlayerActions* instance) {
    // Erasing the entry destroys the subscriptions stored in it; there is no separate unsubscribe
    // call. A null or unknown pointer matches no entry, so the call then changes nothing.
    std::erase_if(_callbacks, [instance](const auto& entry) { return entry.first == instance; });
}

// Makes the given listener the only one. With A and B registered, SetCallbacks(C) leaves just C,
// so code that shares the group with other listeners should use AddCallbacks instead.
void GameControls::PlayerActions::SetCallbacks(IPlayerActions* instance) {
    // Cleared before adding, so a listener that is already registered passes the duplicate check
    // and gets a new set of subscriptions.
    _callbacks.clear();
    AddCallbacks(instance);
}

// Works on the World map alone. The map prefix in each path keeps the lookup inside that map, so
// another map could hold an action of the same name without a clash.
void GameControls::WorldActions::Bind(Input::ActionAsset& asset) {
    _map = NeedMap(asset, "World");
    _TapOn = Need(asset, "World/TapOn");
    _SlowMotion = Need(asset, "World/SlowMotion");
}

// Follows the same steps as the Player version with two actions, so one listener holds six
// subscriptions. The list belongs to this group: an object that listens to both Player and World
// has to be added to each.
void GameControls::WorldActions::AddCallbacks(IWorldActions* instance) {
    if (!instance) return;
    // The search covers World listeners only; being registered with another group does not count
    // as a duplicate here.
    for (auto& entry : _callbacks)
        if (entry.first == instance) return;
    std::vector<Subscription> subs;
    auto add = [&](std::vector<Subscription> more) {
        for (auto& s : more) subs.push_back(std::move(s));
    };
    add(Subscribe(_TapOn, instance, &IWorldActions::OnTapOn));
    add(Subscribe(_SlowMotion, instance, &IWorldActions::OnSlowMotion));
    // The pointer stored here is the IWorldActions view of the listener, and the same view has to
    // be passed to RemoveCallbacks for the entry to be found.
    _callbacks.emplace_back(instance, std::move(subs));
}

// Affects World subscriptions only, so a listener that was also added to Player or UI has to be
// removed there as well.
void GameControls::WorldActions::RemoveCallbacks(IWorldActions* instance) {
    std::erase_if(_callbacks, [instance](const auto& entry) { return entry.first == instance; });
}

// Passing null empties the list and adds nothing, which detaches every World listener in one call.
void GameControls::WorldActions::SetCallbacks(IWorldActions* instance) {
    _callbacks.clear();
    AddCallbacks(instance);
}

// Looks up the UI map and its 12 actions, with the same abort on a missing name as the other
// groups. It leaves _callbacks alone, so binding and listening stay independent steps.
void GameControls::UIActions::Bind(Input::ActionAsset& asset) {
    _map = NeedMap(asset, "UI");
    _Navigate = Need(asset, "UI/Navigate");
    _Point = Need(asset, "UI/Point");
    _Click = Need(asset, "UI/Click");
    _MiddleClick = Need(asset, "UI/MiddleClick");
    _RightClick = Need(asset, "UI/RightClick");
    // Toggle and close are separate actions with separate bindings: escape and the gamepad's start
    // button toggle the pause menu, while buttonEast only raises the close action. That same
    // button is bound to Crouch in the Player map, so a listener has to decide which of the two
    // applies.
    _TogglePauseMenu = Need(asset, "UI/TogglePauseMenu");
    _ClosePauseMenu = Need(asset, "UI/ClosePauseMenu");
    _Cancel = Need(asset, "UI/Cancel");
    // Space is bound to Submit here and to Jump in the Player map. Since Enable covers the whole
    // asset, one key press can raise both actions.
    _Submit = Need(asset, "UI/Submit");
    _Scroll = Need(asset, "UI/Scroll");
    _TrackedDevicePosition = Need(asset, "UI/TrackedDevicePosition");
    _TrackedDeviceOrientation = Need(asset, "UI/TrackedDeviceOrientation");
}

// Subscribes one listener to all 12 UI actions, which makes 36 subscriptions held under a single
// entry.
void GameControls::UIActions::AddCallbacks(IUIActions* instance) {
    if (!instance) return;
    for (auto& entry : _callbacks)
        if (entry.first == instance) return;
    std::vector<Subscription> subs;
    auto add = [&](std::vector<Subscription> more) {
        for (auto& s : more) subs.push_back(std::move(s));
    };
    // Every UI listener receives every action of the map. There is no way to subscribe to just a
    // few, so a listener interested only in Cancel still gets the calls for Point and Scroll.
    add(Subscribe(_Navigate, instance, &IUIActions::OnNavigate));
    add(Subscribe(_Point, instance, &IUIActions::OnPoint));
    add(Subscribe(_Click, instance, &IUIActions::OnClick));
    add(Subscribe(_MiddleClick, instance, &IUIActions::OnMiddleClick));
    add(Subscribe(_RightClick, instance, &IUIActions::OnRightClick));
    add(Subscribe(_TogglePauseMenu, instance, &IUIActions::OnTogglePauseMenu));
    add(Subscribe(_ClosePauseMenu, instance, &IUIActions::OnClosePauseMenu));
    add(Subscribe(_Cancel, instance, &IUIActions::OnCancel));
    add(Subscribe(_Submit, instance, &IUIActions::OnSubmit));
    add(Subscribe(_Scroll, instance, &IUIActions::OnScroll));
    add(Subscribe(_TrackedDevicePosition, instance, &IUIActions::OnTrackedDevicePosition));
    add(Subscribe(_TrackedDeviceOrientation, instance, &IUIActions::OnTrackedDeviceOrientation));
    // Only after this line can RemoveCallbacks find the listener, since it searches _callbacks and
    // nothing else.
    _callbacks.emplace_back(instance, std::move(subs));
}

// Matching is by pointer, and the duplicate check in AddCallbacks ensures there is at most one
// entry to erase.
void GameControls::UIActions::RemoveCallbacks(IUIActions* instance) {
    std::erase_if(_callbacks, [instance](const auto& entry) { return entry.first == instance; });
}

// Replaces all UI listeners, including those that other code added through AddCallbacks. Setting
// the current listener again is allowed and simply renews its subscriptions.
void GameControls::UIActions::SetCallbacks(IUIActions* instance) {
    _callbacks.clear();
    AddCallbacks(instance);
}
