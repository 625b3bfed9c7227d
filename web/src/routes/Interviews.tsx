// The Собеседования screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Interviews() {
  return <ScreenPlaceholder title="Собеседования" />;
}
