// The Лента screen; its content lands with its own change.
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";

export default function Feed() {
  return <ScreenPlaceholder title="Лента" />;
}
